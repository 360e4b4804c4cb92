/*
 * Hands exitWithError the message for an empty output folder; any non-empty folder returns at
 * once.
 */
#include "mapcore/output/OutputFolder.h"

#include "mapcore/output/Failure.h"

void refuseEmptyOutputFolder(const std::string& folder, std::string_view closingLine) {
    if (!folder.empty()) return;
    std::string message = "ERROR: Empty output folder argument";
    if (!closingLine.empty()) message.append("\n").append(closingLine);
    exitWithError(message);
}
