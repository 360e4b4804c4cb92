// What a run does when memory runs out: the message, the exit status, and the output files left.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>

#include "mapcore/output/Failure.h"
#include "mapcore/LargeBlock.h"
#include "mapcore/output/OutputFile.h"
#include "mapcore/VoxelArray.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Console.h"
#include "tests/support/EndingSignals.h"
#include "tests/support/Pipe.h"
#include "tests/support/ProcessState.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct Need {
    std::size_t bytes;
    const char* megabytes;
};

void PrintTo(const Need& n, std::ostream* out) { *out << n.bytes << " bytes"; }

class MemoryShortageMessage : public testing::TestWithParam<Need> {};

// Megabytes of 10^6 bytes, rounded up so that a need is never understated.
TEST_P(MemoryShortageMessage, NamesTheContentsAndTheMegabytesNeeded) {
    EXPECT_STREQ(MemoryShortage("the map of a.mrc", GetParam().bytes).what(),
                 (std::string("Not enough memory for the map of a.mrc: ") + GetParam().megabytes + " MB").c_str());
}

INSTANTIATE_TEST_SUITE_P(Sizes, MemoryShortageMessage,
                         testing::Values(Need{83886080, "84"}, Need{13107200, "14"}, Need{1000000, "1"},
                                         Need{1000001, "2"}, Need{1, "1"},
                                         Need{std::numeric_limits<std::size_t>::max(), "18446744073710"}));

TEST(LargeBlock, AnArrayBeyondTheAddressRangeIsAShortageOfWhatItHolds) {
    try {
        allocateLargeArray<float>(std::numeric_limits<std::size_t>::max() / 2, "the filter responses");
        FAIL() << "allocated";
    } catch (const MemoryShortage& shortage) {
        EXPECT_STREQ(shortage.what(), "Not enough memory for the filter responses: 18446744073710 MB");
    }
}

TEST(LargeBlock, AVoxelArrayThatCanNotBeAllocatedIsAShortageOfWhatItHolds) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "AddressSanitizer ends the run on an allocation of this size instead of failing it";
#endif
    VoxelArray<float> cells;
    try {
        cells.allocate(100000, 100000, 100000, "the averaged map");
        FAIL() << "allocated";
    } catch (const MemoryShortage& shortage) {
        EXPECT_STREQ(shortage.what(), "Not enough memory for the averaged map: 4000000000 MB");
    }
    EXPECT_FALSE(cells.isAllocated());
}

TEST(RunEndingCleanly, ReturnsTheStatusOfTheBody) {
    EXPECT_EQ(runEndingCleanly([](int argc, char*[]) { return argc + 6; }, 1, nullptr), 7);
}

TEST(RunEndingCleanlyDeathTest, AShortageEndsTheRunWithItsMessageAndStatusOne) {
    EXPECT_FAILS_WITH(runEndingCleanly(
                          [](int, char*[]) -> int { throw MemoryShortage("the averaged map", 84000000); }, 0, nullptr),
                      "^Not enough memory for the averaged map: 84 MB\n$");
    EXPECT_FAILS_WITH(
        runEndingCleanly([](int, char*[]) -> int { throw std::bad_alloc(); }, 0, nullptr),
        "^Not enough memory for the run to go on\n$");
}

// The paths a body writes; set by each test before the run.
std::string finishedFile, newFile, oldFile, linkedFile;

std::unique_ptr<OutputFile> startFile(const std::string& path) {
    auto out = std::make_unique<OutputFile>(path, "Can not open output file ", WriteFailure::EndsRun);
    out->stream() << "a part" << std::flush;
    return out;
}

void finishFile(const std::string& path) { startFile(path)->close(); }

// Writes one file whole, then starts three and runs out of memory with them open.
int runOutOfMemoryWhileWriting(int, char*[]) {
    finishFile(finishedFile);
    const auto first = startFile(newFile), second = startFile(oldFile), third = startFile(linkedFile);
    throw MemoryShortage("the buffer of map sections", 2000000);
}

// A link is left as it is; the file it leads to keeps no cut-off text.
TEST(RunEndingCleanlyDeathTest, FilesBeingWrittenAreRemovedAndLinksStay) {
    TempDir dir;
    finishedFile = dir.file("finished.cmm");
    newFile = dir.file("new.cmm");
    oldFile = dir.file("old.cmm");
    linkedFile = dir.file("link.cmm");
    writeWholeFile(oldFile, "an old file, rewritten in place");
    writeWholeFile(dir.file("target.cmm"), "the target of a link");
    fs::create_symlink(dir.file("target.cmm"), linkedFile);
    EXPECT_FAILS_WITH(runEndingCleanly(runOutOfMemoryWhileWriting, 0, nullptr),
                      "^Emptied cut-off file .*link.cmm\nNot enough memory for the buffer of map sections: 2 MB\n$");
    EXPECT_EQ(readWholeFile(finishedFile), "a part");
    EXPECT_FALSE(fs::exists(newFile));
    EXPECT_FALSE(fs::exists(oldFile));
    EXPECT_TRUE(fs::is_symlink(linkedFile));
    EXPECT_EQ(readWholeFile(dir.file("target.cmm")), "");
}

int interruption = 0;

// Starts a new file and rewrites an old one that has a second name, finishes a third, and is interrupted
// with the first two still open. SIGQUIT and SIGXCPU dump core, which the test has no use for.
int interruptedWhileWriting(int, char*[]) {
    const rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
    const auto open = startFile(newFile), linked = startFile(oldFile);
    finishFile(finishedFile);
    raise(interruption);
    return 0;
}

std::string signalName(const testing::TestParamInfo<int>& info) { return sigabbrev_np(info.param); }

class RunEndingCleanlyInterruptDeathTest : public testing::TestWithParam<int> {};

TEST_P(RunEndingCleanlyInterruptDeathTest, RemovesTheFilesBeingWrittenAndEndsByTheSignal) {
    TempDir dir;
    finishedFile = dir.file("finished.cmm");
    newFile = dir.file("new.cmm");
    oldFile = dir.file("old.cmm");
    writeWholeFile(oldFile, "an old file with a second name");
    fs::create_hard_link(oldFile, dir.file("second.cmm"));
    interruption = GetParam();
    EXPECT_EXIT(runEndingCleanly(interruptedWhileWriting, 0, nullptr), testing::KilledBySignal(GetParam()), "");
    EXPECT_FALSE(fs::exists(newFile));
    EXPECT_EQ(readWholeFile(oldFile), "");
    EXPECT_EQ(readWholeFile(dir.file("second.cmm")), "");
    EXPECT_EQ(readWholeFile(finishedFile), "a part");
}

// A signal ignored when the run starts (nohup, a background job) stays ignored: the run goes on to its end.
TEST_P(RunEndingCleanlyInterruptDeathTest, AnInterruptIgnoredAtStartStaysIgnored) {
    TempDir dir;
    finishedFile = dir.file("finished.cmm");
    newFile = dir.file("new.cmm");
    oldFile = dir.file("old.cmm");
    interruption = GetParam();
    EXPECT_EXIT(
        {
            signal(GetParam(), SIG_IGN);
            std::exit(runEndingCleanly(interruptedWhileWriting, 0, nullptr) + 3);
        },
        testing::ExitedWithCode(3), "");
}

INSTANTIATE_TEST_SUITE_P(Interrupts, RunEndingCleanlyInterruptDeathTest, testing::ValuesIn(signalsThatEndARun),
                         signalName);

// How a run ends with a file still open: by a signal, or by a failure, a second file that can not be opened.
enum class Ending { Signal, Failure };

void PrintTo(Ending e, std::ostream* out) { *out << (e == Ending::Signal ? "a signal" : "a failure"); }

Ending ending = Ending::Signal;
std::string unopenableFile;

// Prints console text, rewrites an old file that has a second name (the first file the run opens), prints
// more, and ends with the file open.
int endsWithAnOldFileOpen(int, char*[]) {
    std::cout << "console text before the file" << std::endl;
    const auto linked = startFile(oldFile);
    std::cout << "console text while the file is written" << std::endl;
    if (ending == Ending::Signal) raise(SIGTERM);
    OutputFile second(unopenableFile, "Can not open output file ", WriteFailure::EndsRun);
    return 0;
}

// The standard streams a run starts without (as `>&-` and `2>&-` start it). With only standard error
// closed, standard output is a full device, so that the run has its loss to report on standard error.
struct ClosedStreams {
    const char* name;
    bool outputClosed;
    bool errorClosed;
};

void PrintTo(const ClosedStreams& c, std::ostream* out) { *out << c.name; }

void startWith(const ClosedStreams& streams) {
    if (!streams.outputClosed) dup2(open("/dev/full", O_WRONLY), STDOUT_FILENO);
    if (streams.outputClosed) close(STDOUT_FILENO);
    if (streams.errorClosed) close(STDERR_FILENO);
}

class RunWithClosedStreamsDeathTest : public testing::TestWithParam<std::tuple<ClosedStreams, Ending>> {};

// A file opened in place of a closed stream would receive the console text, the notice of its emptying
// and the report of lost standard output after it was emptied.
TEST_P(RunWithClosedStreamsDeathTest, NoConsoleTextGoesIntoAnOutputFile) {
    const auto& [streams, howItEnds] = GetParam();
    TempDir dir;
    oldFile = dir.file("old.cmm");
    unopenableFile = dir.file("missing/new.cmm");
    writeWholeFile(oldFile, "an old file with a second name");
    fs::create_hard_link(oldFile, dir.file("second.cmm"));
    ending = howItEnds;
    const auto expectedEnding = [&](int status) {
        return howItEnds == Ending::Signal ? testing::KilledBySignal(SIGTERM)(status)
                                           : testing::ExitedWithCode(1)(status);
    };
    EXPECT_EXIT(
        {
            startWith(streams);
            runEndingCleanly(endsWithAnOldFileOpen, 0, nullptr);
        },
        expectedEnding, "");
    EXPECT_EQ(readWholeFile(oldFile), "") << "the cut-off file is not left empty";
    EXPECT_EQ(readWholeFile(dir.file("second.cmm")), "") << "its second name is not left empty";
}

INSTANTIATE_TEST_SUITE_P(
    StreamsAndEndings, RunWithClosedStreamsDeathTest,
    testing::Combine(testing::Values(ClosedStreams{"StandardOutputClosed", true, false},
                                     ClosedStreams{"StandardErrorClosed", false, true},
                                     ClosedStreams{"BothClosed", true, true}),
                     testing::Values(Ending::Signal, Ending::Failure)),
    [](const testing::TestParamInfo<std::tuple<ClosedStreams, Ending>>& info) {
        return std::string(std::get<0>(info.param).name) +
               (std::get<1>(info.param) == Ending::Signal ? "_Signal" : "_Failure");
    });

// Rewrites an old file that has a second name and fails with the file open, as a run does that runs out of
// memory while a writer it holds is open.
int failsWithAnOldFileOpen(int, char*[]) {
    const auto linked = startFile(oldFile);
    exitWithError("Not enough memory for the run to go on");
}

// A failure's removal writes the notice of an emptied file only as far as standard output takes it while the
// interrupts are held back, and the rest after, where an interrupt ends the wait. The run's old file has a
// second name, so it is emptied and named; standard output is a full pipe of one page.
class ExitWithError : public testing::Test {
protected:
    void SetUp() override {
        oldFile = dir.file("old.cmm");
        writeWholeFile(oldFile, "an old file with a second name");
        fs::create_hard_link(oldFile, secondName);
        ASSERT_TRUE(fullPipe.fillLeaving(0)) << "the pipe takes no filler";
    }

    // Starts the failing run, and waits until it waits for room in standard output; false when /proc does not
    // tell where a process waits.
    bool startedAndWaitingForRoom(std::optional<ChildProcess>& run) {
        run.emplace([this] {
            dup2(fullPipe.writingEnd(), STDOUT_FILENO);
            runEndingCleanly(failsWithAnOldFileOpen, 0, nullptr);
        });
        fullPipe.closeWritingEnd();
        const ProcessState state = stateOnceInTheCall(run->pid(), waitsForStandardOutput(run->pid()), 10s);
        if (state == ProcessState::Untold) return false;
        EXPECT_EQ(state, ProcessState::SleepsInTheCall)
            << "the run does not come to wait for room in its standard output";
        return true;
    }

    void expectTheOldFileEmptied() {
        EXPECT_EQ(readWholeFile(oldFile), "") << "the cut-off file is not left empty";
        EXPECT_EQ(readWholeFile(secondName), "") << "its second name is not left empty";
    }

    TempDir dir;
    const std::string secondName = dir.file("second.cmm");
    Pipe fullPipe{1};
};

// With nobody reading, the run waits for good: SIGTERM must end it.
TEST_F(ExitWithError, WithStandardOutputAFullPipeNobodyReadsARunEndsBySigtermWithinASecond) {
    std::optional<ChildProcess> run;
    if (!startedAndWaitingForRoom(run)) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(kill(run->pid(), SIGTERM), 0);
    const std::optional<int> status = run->endWithin(1s);
    ASSERT_TRUE(status.has_value()) << "the run still goes on a second after SIGTERM: it waits for room in standard "
                                       "output where SIGTERM does not end the wait";
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGTERM)
        << "the run does not end by SIGTERM: wait status " << *status;
    expectTheOldFileEmptied();
}

// Read once the run waits, standard output gets the notice whole, then the failure's message.
TEST_F(ExitWithError, WithStandardOutputAFullPipeReadOnceTheRunWaitsTheNoticeComesWholeBeforeTheMessage) {
    std::optional<ChildProcess> run;
    if (!startedAndWaitingForRoom(run)) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    const std::string output = fullPipe.readToTheEnd(10s);
    const std::optional<int> status = run->endWithin(10s);
    ASSERT_TRUE(status.has_value()) << "the run does not end once standard output is read";
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1) << "the run does not end with status 1";
    EXPECT_EQ(output.substr(std::min(output.size(), fullPipe.filler().size())),
              "Emptied cut-off file " + oldFile + "\nNot enough memory for the run to go on\n")
        << "standard output does not hold the notice whole, then the failure's message, after the filler";
    expectTheOldFileEmptied();
}

}  // namespace
