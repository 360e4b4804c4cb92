#include "tests/fuzz/Refusal.h"

#include "mapcore/Failure.h"

void exitWithError(const std::string& message) { throw Refusal{message}; }
