// Programs signalled while they wait to open an output FIFO that no reader has opened yet, as when the far
// end of a pipeline has not started: a signal that ends a run ends this one at once and by that signal,
// leaving the FIFO and the files completed before; a signal ignored at start (nohup, a shell's background
// job) leaves the run waiting until a reader comes.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/EndingSignals.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The seconds also bound the wait for a run to reach the open, which a sanitizer build takes long to do.
const RunBounds bounds{.seconds = 60};

bool isOpenCall(const SystemCall& call) {
#ifdef SYS_open
    if (call.number == std::to_string(SYS_open)) return true;
#endif
    return call.number == std::to_string(SYS_openat);
}

ProcessState stateOf(pid_t pid) { return stateOf(pid, isOpenCall); }

std::string describeState(ProcessState state) {
    switch (state) {
    case ProcessState::SleepsInTheCall: return "sleeps in an open";
    case ProcessState::Elsewhere: return "has not come to the open";
    case ProcessState::Ended: return "has ended";
    default: return "is in a call that /proc does not tell";
    }
}

// Polls the run until it sleeps in an open (of the FIFO, the only open that waits), ends, or has gone on for
// the bounds' seconds; its state then.
ProcessState stateOnceInOpen(pid_t pid) { return stateOnceInTheCall(pid, isOpenCall, std::chrono::seconds(bounds.seconds)); }

// Reads the FIFO to its end as a reader would that comes while the writer waits in its open. The open does not
// wait, so that a writer that is gone leaves the test with nothing read rather than waiting for good.
std::string readFifo(const std::string& path) {
    const int descriptor = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0 || fcntl(descriptor, F_SETFL, 0) != 0) throw std::runtime_error("cannot open " + path);
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t n = read(descriptor, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
    }
    close(descriptor);
    return text;
}

std::string nameOf(int signal) { return std::string("SIG") + sigabbrev_np(signal); }

struct FifoCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;  // {map} and {out} stand for the phantom map and the output folder
    std::string fifo;                    // the output that is a FIFO
    std::vector<std::string> completedBefore;  // the outputs that a run completes before it opens the FIFO
};

void PrintTo(const FifoCase& c, std::ostream* out) { *out << c.name; }

// One phantom map with filament bundles and membranes, where prennock finds seeds on row 40 and velquist
// two point lists.
class PhantomRuns : public PhantomInputsTest {
protected:
    TempDir dir;
};

class SignalAtAnOutputFifo : public PhantomRuns,
                             public testing::WithParamInterface<std::tuple<FifoCase, int>> {};

TEST_P(SignalAtAnOutputFifo, EndsTheRunAtOnceBySignalLeavingTheFifoAndTheFilesCompletedBefore) {
    const auto& [fifoCase, signal] = GetParam();
    const std::string reference = outputFolder(dir, "reference"), out = outputFolder(dir, "out");
    if (!fifoCase.completedBefore.empty()) {
        const ProgramRun clean =
            runProgram(fifoCase.program, withPhantomInputs(fifoCase.arguments, *inputs, reference));
        ASSERT_EQ(clean.exitStatus, 0) << clean.output;
    }
    const std::string fifo = out + "/" + fifoCase.fifo;
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    BackgroundRun run(bounds, fifoCase.program, withPhantomInputs(fifoCase.arguments, *inputs, out));
    const ProcessState state = stateOnceInOpen(run.pid());
    if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(state, ProcessState::SleepsInTheCall) << "the run " << describeState(state);
    ASSERT_EQ(kill(run.pid(), signal), 0);
    const std::optional<ProgramRun> ended = run.endWithin(1s);
    ASSERT_TRUE(ended.has_value()) << "the run still waits in the open a second after " << nameOf(signal);

    EXPECT_EQ(ended->killedBy, signal) << endingOf(*ended);
    EXPECT_TRUE(fs::is_fifo(fifo)) << "the FIFO the user made stays";
    std::vector<std::string> names = fifoCase.completedBefore;
    names.push_back(fifoCase.fifo);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(fileNames(out), names);
    for (const std::string& name : fifoCase.completedBefore)
        EXPECT_TRUE(readWholeFile(out + "/" + name) == readWholeFile(reference + "/" + name))
            << name << " is not the file of a clean run";
}

const FifoCase fifoCases[] = {
    {"PrennockSeedFile", "prennock", {"{map}", "{out}", "x", "40"}, "Seed_points_40.cmm", {}},
    {"VelquistAveragedMap", "velquist", {"{map}", "{out}", "40", "1"}, "dataset_4_averaged_XZ.mrc", {}},
    {"VelquistSecondClusterFile",
     "velquist",
     {"{map}", "{out}", "40", "1"},
     "1_.cmm",
     {"0_.cmm", "dataset_4_averaged_XZ.mrc"}},
};

INSTANTIATE_TEST_SUITE_P(EndingSignals, SignalAtAnOutputFifo,
                         testing::Combine(testing::ValuesIn(fifoCases), testing::ValuesIn(signalsThatEndARun)),
                         [](const testing::TestParamInfo<std::tuple<FifoCase, int>>& info) {
                             return std::string(std::get<0>(info.param).name) + "_" + nameOf(std::get<1>(info.param));
                         });

class IgnoredSignalAtAnOutputFifo : public PhantomRuns, public testing::WithParamInterface<int> {};

TEST_P(IgnoredSignalAtAnOutputFifo, LeavesTheRunWaitingUntilAReaderComes) {
    const int signal = GetParam();
    const std::string reference = outputFolder(dir, "reference"), out = outputFolder(dir, "out");
    const std::vector<std::string> words = {"{map}", "{out}", "x", "40"};
    ASSERT_EQ(runProgram("prennock", withPhantomInputs(words, *inputs, reference)).exitStatus, 0);
    const std::string fifo = out + "/Seed_points_40.cmm";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

    BackgroundRun run(bounds, "prennock", withPhantomInputs(words, *inputs, out), {signal});
    const ProcessState state = stateOnceInOpen(run.pid());
    if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(state, ProcessState::SleepsInTheCall) << "the run " << describeState(state);
    ASSERT_EQ(kill(run.pid(), signal), 0);
    const std::optional<ProgramRun> early = run.endWithin(200ms);
    ASSERT_FALSE(early.has_value()) << nameOf(signal) << " ended the run: " << endingOf(*early);
    const ProcessState after = stateOf(run.pid());
    EXPECT_EQ(after, ProcessState::SleepsInTheCall) << "the run " << describeState(after);

    const std::string text = readFifo(fifo);
    const std::optional<ProgramRun> ended = run.endWithin(std::chrono::seconds(bounds.seconds));
    ASSERT_TRUE(ended.has_value()) << "the run did not end after its reader came";
    EXPECT_EQ(ended->killedBy, 0) << endingOf(*ended);
    EXPECT_EQ(ended->exitStatus, 0);
    EXPECT_EQ(text, readWholeFile(reference + "/Seed_points_40.cmm"));
    EXPECT_TRUE(fs::is_fifo(fifo));
}

INSTANTIATE_TEST_SUITE_P(AtStart, IgnoredSignalAtAnOutputFifo,
                         testing::Values(SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) { return nameOf(info.param); });

}  // namespace
