#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "tests/support/TestMaps.h"
#include "tests/support/Words.h"

struct ProgramRun {
    int exitStatus;      // -1 when a signal ended the run
    std::string output;  // standard output
    std::string errors;  // standard error, passed on to the test's own as well
    int killedBy;        // the signal that ended the run, 0 when it exited
};

// Runs build/bin/<program> with the arguments (each passed as one word) and collects its output.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// As runProgram, with standard output sent to stdoutPath (for instance /dev/full) instead of collected.
ProgramRun runProgramWithStdoutTo(const std::string& stdoutPath, const std::string& program,
                                  const std::vector<std::string>& arguments);

// As runProgram, with the address space of the run limited to limitBytes (RLIMIT_AS), so that allocations
// beyond it fail.
ProgramRun runProgramWithAddressSpaceLimit(std::size_t limitBytes, const std::string& program,
                                           const std::vector<std::string>& arguments);

// Bounds for a run that a fault could keep from ending, such as one reading a device that never ends: past
// seconds of wall time the run is ended by SIGALRM, and its memory is held to memoryBytes (the address space,
// or under AddressSanitizer, which needs terabytes of it, the resident size).
struct RunBounds {
    unsigned seconds = 60;
    std::size_t memoryBytes = std::size_t{2} << 30;
};

// As runProgram, within the bounds. The program starts with SIGPIPE at its default action and no signal
// blocked, whatever the test process has, so that a run a closed pipe would kill is killed.
ProgramRun runProgramWithin(const RunBounds& bounds, const std::string& program,
                            const std::vector<std::string>& arguments);

// As runProgramWithin, with standard output a pipe whose reading end is closed before the program starts:
// every write to it raises SIGPIPE, or fails with EPIPE when the program ignores that signal.
ProgramRun runProgramWithClosedStdout(const RunBounds& bounds, const std::string& program,
                                      const std::vector<std::string>& arguments);

// Whether this test may mount a file system of its own (in a private mount namespace, as root or through
// a user namespace), which runProgramOnFullDisk needs.
bool canMountPrivateTmpfs();

// As runProgram, with folder replaced for this run alone by a small tmpfs that a filler file has made full.
// filesLeft receives the paths of the files the folder holds after the run (the filler not among them).
ProgramRun runProgramOnFullDisk(const std::string& folder, const std::string& program,
                                const std::vector<std::string>& arguments, std::vector<std::string>& filesLeft);

// The path of a built program or tool.
std::string binaryPath(const std::string& program);

// A folder holding map.mrc, a phantom map with filament bundles and membranes, with its filament seeds
// seeds.cmm and a membrane cluster file cluster.cmm, both on row 40, where every program finds something.
std::unique_ptr<TempDir> makePhantomInputs();

// The words with {map}, {seeds}, {cluster} and {out} replaced by the paths of the inputs and by out.
std::vector<std::string> withPhantomInputs(const std::vector<std::string>& words, const TempDir& inputs,
                                           const std::string& out);
