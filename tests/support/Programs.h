#pragma once

#include <gtest/gtest.h>
#include <sys/types.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <ostream>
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

// How the run ended, for messages: "exit status 1", or "killed by Interrupt".
std::string endingOf(const ProgramRun& run);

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
// or under AddressSanitizer, which needs terabytes of it, the resident size). A run given fileBytes may write
// no file beyond that size (RLIMIT_FSIZE, as prlimit --fsize sets it); its standard output and error are
// pipes, which the limit does not reach. No run dumps core.
struct RunBounds {
    unsigned seconds = 60;
    std::size_t memoryBytes = std::size_t{2} << 30;
    std::optional<std::size_t> fileBytes = std::nullopt;
};

// As runProgram, within the bounds. The program starts with every signal at its default action and none
// blocked, whatever the test process has, so that a run a closed pipe would kill is killed.
ProgramRun runProgramWithin(const RunBounds& bounds, const std::string& program,
                            const std::vector<std::string>& arguments);

// A program started within the bounds and left running, for a test to signal. It starts as runProgramWithin
// starts it, except for the signals of ignoredSignals, which it starts with ignored, as under nohup or as a
// shell's background job. Its standard output and error are collected in files. A run still going when the
// object ends is killed.
class BackgroundRun {
public:
    BackgroundRun(const RunBounds& bounds, const std::string& program, const std::vector<std::string>& arguments,
                  const std::vector<int>& ignoredSignals = {});
    ~BackgroundRun();
    BackgroundRun(const BackgroundRun&) = delete;
    BackgroundRun& operator=(const BackgroundRun&) = delete;

    pid_t pid() const { return pid_; }

    // The run, once it has ended; nothing when it still goes on after timeout.
    std::optional<ProgramRun> endWithin(std::chrono::milliseconds timeout);

private:
    TempDir dir_;
    pid_t pid_ = -1;
};

// As runProgramWithin, with the descriptors of closedDescriptors (standard output, standard error, ...) closed
// when the program starts, as some batch systems start jobs (prog >&- 2>&-): a file the program opens may then
// take one of their numbers. What goes to a closed standard output or error is collected as nothing.
ProgramRun runProgramWithDescriptorsClosed(const std::vector<int>& closedDescriptors, const std::string& program,
                                           const std::vector<std::string>& arguments);

// As runProgramWithin, run by a user whom permission bits hold back, as the child of runUnprivileged
// (tests/support/ChildProcess.h) is; nothing when no such user can be taken here. Every folder on the way to
// the inputs must let that user in.
std::optional<ProgramRun> runProgramUnprivileged(const std::string& program,
                                                 const std::vector<std::string>& arguments);

// As runProgramWithin, with standard output a pipe whose reading end is closed before the program starts:
// every write to it raises SIGPIPE, or fails with EPIPE when the program ignores that signal.
ProgramRun runProgramWithClosedStdout(const RunBounds& bounds, const std::string& program,
                                      const std::vector<std::string>& arguments);

// Whether this test may mount a file system of its own (in a private mount namespace, as root or through
// a user namespace), which runProgramOnFullDisk needs.
bool canMountPrivateTmpfs();

// A regular file that a run left, and its bytes.
struct FileLeft {
    std::string path;
    std::string text;
    bool operator==(const FileLeft&) const = default;
};

// The path, the size and the end of the text, which is where a notice written into a file would show.
inline void PrintTo(const FileLeft& file, std::ostream* out) {
    const std::size_t shown = 100;
    *out << file.path << " (" << file.text.size() << " bytes";
    if (!file.text.empty())
        *out << (file.text.size() > shown ? ", ending " : ", ")
             << testing::PrintToString(file.text.substr(file.text.size() - std::min(shown, file.text.size())));
    *out << ")";
}

// What /dev holds for a run in a mount namespace of its own: the device nodes of the test's system, or none,
// as in a container or a chroot whose /dev is an empty tmpfs (no /dev/null).
enum class DeviceNodes { Present, Absent };

inline void PrintTo(DeviceNodes nodes, std::ostream* out) {
    *out << (nodes == DeviceNodes::Present ? "/dev as it is" : "/dev without device nodes");
}

// As runProgram, with folder replaced for this run alone by a small tmpfs that holds a copy of the folder's
// content (hard links among its files kept) and that a filler file has then made full. The program starts
// with the descriptors of closedDescriptors closed, as runProgramWithDescriptorsClosed starts it, and with
// /dev emptied when its device nodes are to be Absent. filesLeft receives the files the folder holds after
// the run (the filler not among them), sorted by path.
ProgramRun runProgramOnFullDisk(const std::string& folder, const std::string& program,
                                const std::vector<std::string>& arguments, std::vector<FileLeft>& filesLeft,
                                const std::vector<int>& closedDescriptors = {},
                                DeviceNodes deviceNodes = DeviceNodes::Present);

// The path of a built program or tool.
std::string binaryPath(const std::string& program);

// A folder holding map.mrc, a phantom map with filament bundles and membranes, with its filament seeds
// seeds.cmm and a membrane cluster file cluster.cmm, both on row 40, where every program finds something.
std::unique_ptr<TempDir> makePhantomInputs();

// A test suite whose tests share one set of those inputs.
class PhantomInputsTest : public testing::Test {
protected:
    static void SetUpTestSuite() { inputs = makePhantomInputs().release(); }
    static void TearDownTestSuite() {
        delete inputs;
        inputs = nullptr;
    }

    static TempDir* inputs;
};

// The words with {map}, {seeds}, {cluster} and {out} replaced by the paths of the inputs and by out.
std::vector<std::string> withPhantomInputs(const std::vector<std::string>& words, const TempDir& inputs,
                                           const std::string& out);
