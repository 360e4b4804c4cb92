// A velquist run whose standard output is a full pipe that nobody reads any more (a paged `| less`, a stuck
// logger) still ends within a second of SIGTERM, by a signal, when the first write of its averaged map fails
// or is interrupted, having emptied the old averaged map that has a second name: the notice of the emptied
// file never waits for room in the pipe while the interrupt signals are held back or in their handler.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/ProcessState.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"
#include "tests/sweep/SweepRuns.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string averagedMap = "dataset_4_averaged_XZ.mrc";
const std::string oldText = "an old averaged map\n";
const std::string emptiedNotice = "Emptied cut-off file ";

// Far longer than a run takes (milliseconds) to end or to come to the write that waits.
constexpr auto runDeadline = 10s;

// A run must end this soon after SIGTERM.
constexpr auto endAfterSigterm = 1s;

// The file-size limit that fails the averaged map's writes once its first kilobytes are written: it must let
// through all the console text, which the run measuring that text writes into a file under the same limit,
// and is far below the averaged map's 160 KB.
constexpr rlim_t fileSizeLimit = 8192;

// How the averaged map's first write goes wrong in a case.
struct NoticeCase {
    const char* name;
    ShimAction action;  // what the preloaded library does at that write; Nothing: the run goes without it
    int signal;         // the signal the library raises, 0 for none
    bool fileSizeLimited;
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

const NoticeCase noticeCases[] = {
    // The limit cuts the averaged map short, and the file is removed on the normal path of a failed write.
    {"FileSizeLimitFailsTheWrite", ShimAction::Nothing, 0, true},
    // The signal handler removes the file.
    {"SignalAtTheWrite", ShimAction::SignalAtWrite, SIGINT, false},
    // The write fails, and the signal comes as the removal starts, while the interrupt signals are held back.
    {"WriteFailsThenSignalAsTheRemovalStarts", ShimAction::WriteFailsThenSignalAtRemoval, SIGINT, false},
};

bool isWriteToStandardOutput(const SystemCall& call) {
    return (call.number == std::to_string(SYS_write) || call.number == std::to_string(SYS_writev)) &&
           call.firstArgument == "0x1";
}

std::string describeState(ProcessState state) {
    switch (state) {
    case ProcessState::SleepsInTheCall: return "sleeps in its write to standard output";
    case ProcessState::Elsewhere: return "runs on, not in a write to standard output";
    case ProcessState::Ended: return "has ended";
    default: return "is in a call that /proc does not tell";
    }
}

// A run started in the background; killed and waited for, should it still go on, when the object ends.
class StartedRun {
public:
    explicit StartedRun(pid_t pid) : pid_(pid) {}
    ~StartedRun() { stop(); }
    StartedRun(const StartedRun&) = delete;
    StartedRun& operator=(const StartedRun&) = delete;

    pid_t pid() const { return pid_; }

    // The run's wait status once it has ended; nothing when it still goes on after timeout.
    std::optional<int> endWithin(std::chrono::milliseconds timeout) {
        const std::optional<int> status = waitStatusWithin(pid_, timeout);
        if (status) pid_ = -1;
        return status;
    }

    // Kills the run, should it still go on, and waits for it.
    void stop() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_;
};

// The test's own file-size limit lowered while a run starts, which the run inherits.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit lowered{bytes, previous_.rlim_max};
        if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("cannot lower the file-size limit");
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &previous_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
};

// A pipe of one page, whose reading end the test holds and never reads while a run writes into it.
class OnePagePipe {
public:
    OnePagePipe() {
        if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        fcntl(ends_[1], F_SETPIPE_SZ, 4096);
    }
    ~OnePagePipe() {
        closeWritingEnd();
        close(ends_[0]);
    }
    OnePagePipe(const OnePagePipe&) = delete;
    OnePagePipe& operator=(const OnePagePipe&) = delete;

    long capacity() const { return fcntl(ends_[1], F_GETPIPE_SZ); }
    int writingEnd() const { return ends_[1]; }

    bool fillWith(std::size_t bytes) {
        const std::string filler(bytes, '.');
        return write(ends_[1], filler.data(), filler.size()) == static_cast<ssize_t>(filler.size());
    }

    // Once the run holds its own copy of the writing end.
    void closeWritingEnd() {
        if (ends_[1] >= 0) close(ends_[1]);
        ends_[1] = -1;
    }

    // All the pipe holds, once no writer is left.
    std::string readToTheEnd() {
        std::string text;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(ends_[0], buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return text;
            text.append(buffer, static_cast<std::size_t>(n));
        }
    }

private:
    int ends_[2] = {-1, -1};
};

// The bytes standard output receives before the notice of the emptied file; all of them when the run ends
// before giving one.
std::size_t bytesBeforeTheNotice(const std::string& output) {
    const std::size_t at = output.find(emptiedNotice);
    return at == std::string::npos ? output.size() : at;
}

// The text with every mention of one folder changed to another.
std::string withFolderRenamed(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

class UnreadConsole : public testing::TestWithParam<NoticeCase> {
protected:
    static void SetUpTestSuite() {
        work = new TempDir;
        const ProgramRun phantom = runProgram(
            "phantom", {"--size", "24", "104", "16", "--membranes", "--seed-row", "2", work->file("membranes.mrc")});
        ASSERT_EQ(phantom.exitStatus, 0) << phantom.output;
        firstWriteOfTheAveragedMap = findFirstWriteOfTheAveragedMap();
    }
    static void TearDownTestSuite() {
        delete work;
        work = nullptr;
    }

    // A run folder made afresh: the output folder out/ with an old averaged map in it, which has a second
    // name beside out/.
    static std::string preparedFolder(const std::string& name) {
        const std::string folder = work->file(name);
        fs::remove_all(folder);
        fs::create_directories(folder + "/out");
        writeWholeFile(folder + "/out/" + averagedMap, oldText);
        fs::create_hard_link(folder + "/out/" + averagedMap, secondName(folder));
        return folder;
    }

    static std::string secondName(const std::string& folder) { return folder + "/second_name"; }

    static std::vector<std::string> velquistArguments(const std::string& folder) {
        return {work->file("membranes.mrc"), folder + "/out", "2", "1"};
    }

    // Starts a run with start(descriptor), standard output on the descriptor of a file, folder/stdout, and
    // waits for the run to end; whether it ended.
    static bool runIntoAFile(const std::string& folder, const std::function<pid_t(int descriptor)>& start) {
        const std::string stdoutPath = folder + "/stdout";
        const int output = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (output < 0) throw std::runtime_error("cannot make " + stdoutPath);
        StartedRun run(start(output));
        close(output);
        return run.endWithin(runDeadline).has_value();
    }

    // The number of the first write call that goes to the averaged map: "full k" for k = 1, 2, ... until the
    // write made to fail is one of the averaged map's. 0 when none is.
    static unsigned long findFirstWriteOfTheAveragedMap() {
        for (unsigned long k = 1;; ++k) {
            const std::string folder = preparedFolder("find");
            const ShimPlan plan{ShimAction::WriteFails, k, 0};
            if (!runIntoAFile(folder, [&](int output) {
                    return startRunWithPlan("velquist", velquistArguments(folder), plan, folder, output);
                }))
                return 0;
            const ShimReport::FailedWrite failed = readShimReport(folder + "/report").failedWrite;
            if (failed.fd < 0) return 0;  // past the run's last write
            if (fs::path(failed.path).lexically_normal() == fs::path(folder + "/out/" + averagedMap)) return k;
        }
    }

    // Starts the case's run with standard output on the descriptor, under the file-size limit if the case
    // has it.
    static pid_t startCase(const NoticeCase& c, const std::string& folder, int output) {
        const ShimPlan plan{c.action, firstWriteOfTheAveragedMap, c.signal};
        std::optional<FileSizeLimit> limit;
        if (c.fileSizeLimited) limit.emplace(fileSizeLimit);
        return startRunWithPlan("velquist", velquistArguments(folder), plan, folder, output,
                                c.action != ShimAction::Nothing);
    }

    static TempDir* work;
    static unsigned long firstWriteOfTheAveragedMap;
};

TempDir* UnreadConsole::work = nullptr;
unsigned long UnreadConsole::firstWriteOfTheAveragedMap = 0;

TEST_P(UnreadConsole, ARunEndsWithinASecondOfSigtermLeavingTheOldAveragedMapEmptied) {
    const NoticeCase& c = GetParam();
    ASSERT_GT(firstWriteOfTheAveragedMap, 0u) << "no write call of a velquist run goes to the averaged map";

    // The same case with standard output a file, to learn how many bytes come before the notice. The folders
    // of the two runs have names of one length, as velquist prints the paths.
    const std::string measured = preparedFolder(std::string(c.name) + "/file");
    ASSERT_TRUE(runIntoAFile(measured, [&](int output) { return startCase(c, measured, output); }))
        << "the run into a file does not end";
    const std::string output = readWholeFile(measured + "/stdout");
    const std::size_t before = bytesBeforeTheNotice(output);

    // A pipe that the run's console text before the notice fills exactly.
    OnePagePipe pipe;
    const long capacity = pipe.capacity();
    ASSERT_EQ(capacity, sysconf(_SC_PAGESIZE)) << "the pipe does not hold one page";
    ASSERT_LT(before, static_cast<std::size_t>(capacity))
        << "the console text before the notice does not fit in the pipe";
    ASSERT_TRUE(pipe.fillWith(static_cast<std::size_t>(capacity) - before)) << "the pipe takes no filler";

    const std::string folder = preparedFolder(std::string(c.name) + "/pipe");
    StartedRun run(startCase(c, folder, pipe.writingEnd()));
    pipe.closeWritingEnd();
    const ProcessState state = stateOnceInTheCall(run.pid(), isWriteToStandardOutput, runDeadline);
    if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const std::optional<int> status = run.endWithin(endAfterSigterm);
    const ProcessState stateAfterSigterm = stateOf(run.pid(), isWriteToStandardOutput);
    run.stop();
    EXPECT_EQ(pipe.readToTheEnd(), std::string(static_cast<std::size_t>(capacity) - before, '.') +
                                       withFolderRenamed(output.substr(0, before), measured, folder))
        << "the run into the pipe printed other text before the notice than the run into a file, so the pipe was "
           "not full exactly as the notice came";
    ASSERT_TRUE(status.has_value()) << "the run still " << describeState(stateAfterSigterm)
                                    << " a second after SIGTERM";

    const bool endedBySignal =
        WIFSIGNALED(*status) && (WTERMSIG(*status) == SIGTERM || (c.signal != 0 && WTERMSIG(*status) == c.signal));
    EXPECT_TRUE(endedBySignal) << "the run does not end by SIGTERM"
                               << (c.signal != 0 ? " nor by the signal raised" : "") << ": "
                               << describeStatus(EndedRun{folder, *status, false});
    EXPECT_EQ(readWholeFile(secondName(folder)), "") << "the second name of the old averaged map is not emptied";
    const std::string path = folder + "/out/" + averagedMap;
    if (fs::exists(path)) {
        EXPECT_EQ(readWholeFile(path), "") << "the averaged map's path holds a cut-off text";
    }
}

INSTANTIATE_TEST_SUITE_P(AsTheAveragedMapIsWritten, UnreadConsole, testing::ValuesIn(noticeCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

}  // namespace
