/*
 * Turns each failure message into a thrown Refusal carrying its text.
 */
#include "tests/fuzz/Refusal.h"

#include "mapcore/output/Failure.h"

void exitWithError(std::string_view message) { throw Refusal{std::string(message)}; }
