#pragma once

#include <string>

// Prints the message and a line end on standard output and ends the run with exit status 1.
[[noreturn]] void exitWithError(const std::string& message);
