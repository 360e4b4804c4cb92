#pragma once

#include <string>

// Prints the message and a line end on standard output and ends the run with exit status 1.
[[noreturn]] void exitWithError(const std::string& message);

// The exit status of a run that ends with exitStatus: standard output is part of the result, so when
// anything written to it was lost the status is 1 and standard error says so.
int finishRun(int exitStatus);
