#pragma once

#include <string>
#include <string_view>

// An empty output folder would put every output file at the root of the file system, as an unset shell
// variable in a script would give: every program refuses it before it reads or writes anything. An empty
// folder ends the run with exit status 1 after "ERROR: Empty output folder argument" and, when one is
// given, closingLine.
void refuseEmptyOutputFolder(const std::string& folder, std::string_view closingLine = {});
