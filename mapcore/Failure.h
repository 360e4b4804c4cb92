#pragma once

#include <string_view>

// Prints the message and a line end on standard output and ends the run with exit status 1.
[[noreturn]] void exitWithError(std::string_view message);

// The exit status of a run that ends with exitStatus: standard output is part of the result, so when
// anything written to it was lost the status is 1 and standard error says so.
int finishRun(int exitStatus);

// Runs a program's main body and returns its exit status.
// - A run that runs out of memory removes the output files it is writing and ends through exitWithError,
//   with what could not be allocated and its size in MB when that is known (MemoryShortage), else
//   "Not enough memory for the run to go on"; neither the message nor the removal needs memory.
// - SIGINT, SIGTERM and SIGHUP remove the files being written and end the run by the same signal.
// - A closed pipe is a failed write (of an output file or of standard output), not the end of the run.
int runEndingCleanly(int (*body)(int argc, char* argv[]), int argc, char* argv[]);
