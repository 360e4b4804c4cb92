#pragma once

#include <string_view>

// Removes the files being written (mapcore/output/FilesBeingWritten.h), prints the message and a line end on
// standard output and ends the run with exit status 1.
[[noreturn]] void exitWithError(std::string_view message);

// The exit status of a run that ends with exitStatus: standard output is part of the result, so when
// anything written to it was lost the status is 1 and standard error says so.
int finishRun(int exitStatus);

// Runs a program's main body and returns its exit status.
// - Standard input, output or error closed at start is held by a descriptor on which its use fails
//   (mapcore/output/StandardDescriptors.h), so that no output file takes its place.
// - The notices of cut-off files get their way to standard output (mapcore/output/NoticeOutput.h).
// - A run that runs out of memory ends through exitWithError, with what could not be allocated and its size
//   in MB when that is known (MemoryShortage), else "Not enough memory for the run to go on"; the files it
//   was writing are removed on the way out of their writers. Neither the message nor the removal needs memory.
// - The interrupt signals (mapcore/output/Interrupts.h) remove the files being written and end the run by the same
//   signal.
// - A closed pipe or a file-size limit is a failed write (of an output file or of standard output), not the
//   end of the run.
int runEndingCleanly(int (*body)(int argc, char* argv[]), int argc, char* argv[]);
