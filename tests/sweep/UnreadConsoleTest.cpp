// Velquist's notice of an emptied cut-off file ("Emptied cut-off file <path>"), when its standard output
// cannot take the notice at once as the first write of its averaged map fails or is interrupted, and the old
// averaged map, which has a second name, must be emptied rather than removed:
// - standard output a full pipe that nobody reads any more (a paged `| less`, a stuck logger), or one with
//   room for less than the notice: the run still ends within a second of SIGTERM, by a signal, the old
//   averaged map emptied, and the pipe holds the notice whole or nothing of it;
// - a full pipe that a reader drains once the run waits for room: standard output holds the console text,
//   then the notice once and whole, then the failure's message, in that order, also when a signal comes
//   right after the notice's first write;
// - a terminal whose reader stopped when a little room came back, less than the notice of a long path takes:
//   the run ends within a second of SIGTERM;
// - the averaged map's close failing (EIO), standard output full, and room made just before SIGTERM comes
//   while the notice waits: the handler writes the notice, once and whole;
// - a pipe that the run cannot open again (no /proc) with room for the notice, and another writer that takes
//   that room as soon as a poll of the run finds it: the run ends within a second of SIGTERM.
// The notice never waits for room while the interrupt signals are held back or in their handler, and none
// of its bytes is written twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <limits.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HiddenProc.h"
#include "tests/support/Pipe.h"
#include "tests/support/ProcessState.h"
#include "tests/support/StandardOutputKinds.h"
#include "tests/support/Terminal.h"
#include "tests/sweep/CutOffRuns.h"
#include "tests/sweep/SweepRuns.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const std::string emptiedNotice = "Emptied cut-off file ";

// How the averaged map's first write, or for CloseFails its close, goes wrong in a case.
struct NoticeCase {
    const char* name;
    ShimAction action;  // what the preloaded library does at that write; Nothing: the run goes without it
    int signal;         // the signal the library raises, 0 for none
    bool fileSizeLimited;
    std::size_t room;  // what a full pipe has room for after the console text, far less than the notice
};

void PrintTo(const NoticeCase& c, std::ostream* out) { *out << c.name; }

// Standard output full and never read again; SIGTERM once the run waits for room or has ended.
const NoticeCase neverReadCases[] = {
    // The limit cuts the averaged map short, and the file is removed on the normal path of a failed write.
    {"FileSizeLimitFailsTheWrite", ShimAction::Nothing, 0, true, 0},
    // The signal handler removes the file.
    {"SignalAtTheWrite", ShimAction::SignalAtWrite, SIGINT, false, 0},
    // The write fails, and the signal comes as the removal starts, while the interrupt signals are held back.
    {"WriteFailsThenSignalAsTheRemovalStarts", ShimAction::WriteFailsThenSignalAtRemoval, SIGINT, false, 0},
    // Room for the notice's first words, but not for the path: the line goes whole or not at all.
    {"SignalAtTheWriteWithRoomForLessThanTheNotice", ShimAction::SignalAtWrite, SIGTERM, false, 30},
    {"WriteFailsWithRoomForLessThanTheNotice", ShimAction::WriteFails, 0, false, 30},
};

// The averaged map's close fails (EIO) once all of it is written, with standard output full as its notice
// comes.
const NoticeCase failedClose{"CloseFails", ShimAction::CloseFails, 0, false, 0};

// Standard output an empty pipe, which the run cannot open again, and another writer that fills it right
// after a poll of the run finds room there, before the write that follows it (room unused). The notice is
// first tried by the signal handler, with room for it, and the handler must not wait for room either.
const NoticeCase roomTakenCases[] = {
    {"SignalAtTheWrite", ShimAction::SignalAtWrite, SIGINT, false, 0},
    {"WriteFailsThenSignalAsTheRemovalStarts", ShimAction::WriteFailsThenSignalAtRemoval, SIGINT, false, 0},
};

// Standard output full as the write fails, and drained to the end once the run waits for room.
const NoticeCase drainedCases[] = {
    // The run ends with status 1 after the notice and the failure's message.
    {"FileSizeLimitFailsTheWrite", ShimAction::Nothing, 0, true, 0},
    {"WriteFails", ShimAction::WriteFails, 0, false, 0},
    // The signal comes right after the notice's first write has written: the handler must write only the
    // rest, and the signal ends the run.
    {"WriteFailsThenSignalAfterTheNoticesFirstWrite", ShimAction::WriteFailsThenSignalAfterNextWrite, SIGINT,
     false, 0},
};

std::string describeState(ProcessState state) {
    switch (state) {
    case ProcessState::SleepsInTheCall: return "sleeps in a write to standard output or a poll for room";
    case ProcessState::Elsewhere: return "runs on, neither in a write to standard output nor in a poll";
    case ProcessState::Ended: return "has ended";
    default: return "is in a call that /proc does not tell";
    }
}

// The bytes standard output receives before the notice of the emptied file; all of them when the run ends
// before giving one.
std::size_t bytesBeforeTheNotice(const std::string& output) {
    const std::size_t at = output.find(emptiedNotice);
    return at == std::string::npos ? output.size() : at;
}

// What standard output got after the filler the test wrote into it first.
std::string afterTheFiller(const std::string& output, const std::string& filler) {
    if (output.compare(0, filler.size(), filler) != 0) return "(standard output does not begin with the filler)";
    return output.substr(filler.size());
}

// For messages: what standard output holds after the console text, or how it begins when not with that text.
std::string whatFollows(const std::string& output, const std::string& consoleText) {
    if (output.compare(0, consoleText.size(), consoleText) != 0) return "it begins \"" + output.substr(0, 200) + "\"";
    return "after the console text: \"" + output.substr(consoleText.size()) + "\"";
}

// Whether the process stops (SIGSTOP) within the timeout.
bool stopsWithin(pid_t pid, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (stateLetter(pid) != 'T') {
        if (hasEnded(pid) || std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

// Whether the kernel takes a write that must not wait (RWF_NOWAIT) on a pipe; where it does not, a notice on
// a pipe that cannot be opened again can only follow a poll, and another writer may take the room found.
bool pipesTakeWritesThatMustNotWait() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) return false;
    char byte = '.';
    iovec piece{&byte, 1};
    const bool taken = pwritev2(ends[1], &piece, 1, -1, RWF_NOWAIT) == 1;
    close(ends[0]);
    close(ends[1]);
    return taken;
}

// Made once for all the suites below: the input map and the first write of the averaged map.
class UnreadConsole : public CutOffRunFolders, public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (firstWriteOfTheAveragedMap != 0) return;
        makeTheInputMap();
        firstWriteOfTheAveragedMap = firstWriteOfTheFile(velquistsAveragedMap, OutputKind::RegularFile);
    }

    // A run folder made afresh: the output folder out/ with an old averaged map in it, which has a second
    // name beside out/.
    static std::string preparedFolder(const std::string& name) {
        return CutOffRunFolders::preparedFolder(name, velquistsAveragedMap);
    }

    static std::string averagedMapIn(const std::string& folder) { return fileIn(folder, velquistsAveragedMap); }

    // A folder name that begins with first and makes the averaged map's path as long as a path may be, in
    // components of 200 bytes.
    static std::string longestFolderName(const std::string& first) {
        std::string padding(PATH_MAX - 1 - averagedMapIn(work->file(first) + "/").size(), 'd');
        for (std::size_t at = 200; at + 1 < padding.size(); at += 201) padding[at] = '/';
        return first + "/" + padding;
    }

    static pid_t startVelquist(const ShimPlan& plan, const std::string& folder, int output, bool fileSizeLimited,
                               bool withLibrary = true) {
        std::optional<FileSizeLimit> limit;
        if (fileSizeLimited) limit.emplace(fileSizeLimit);
        return start(velquistsAveragedMap, plan, folder, output, withLibrary);
    }

    // The plan of the case: its action at the averaged map's first write, or at its close.
    static ShimPlan planOf(const NoticeCase& c) {
        const bool atTheClose = c.action == ShimAction::CloseFails || c.action == ShimAction::CloseFailsThenEmptyingFails;
        return {c.action, atTheClose ? closeOfTheFile(velquistsAveragedMap) : firstWriteOfTheAveragedMap, c.signal};
    }

    // What a run does when SIGTERM comes once it waits for standard output: its wait status if it ends within a
    // second, else nothing and what it still does then; untold where /proc does not tell the call a process is
    // in. The run is ended either way.
    struct AtSigterm {
        bool untold;
        std::optional<int> status;
        ProcessState stillIn;
    };
    static AtSigterm sigtermOnceItWaits(ChildProcess& run) {
        const CallLookedFor waitsForRoom = waitsForStandardOutput(run.pid());
        if (stateOnceInTheCall(run.pid(), waitsForRoom, runDeadline) == ProcessState::Untold)
            return {true, std::nullopt, ProcessState::Untold};
        EXPECT_EQ(kill(run.pid(), SIGTERM), 0) << "SIGTERM cannot be sent to the run";
        const std::optional<int> status = run.endWithin(endAfterSigterm);
        const ProcessState stillIn = stateOf(run.pid(), waitsForRoom);
        run.stop();
        return {false, status, stillIn};
    }

    // Starts the case's run with standard output on the descriptor.
    static pid_t startCase(const NoticeCase& c, const std::string& folder, int output) {
        return startVelquist(planOf(c), folder, output, c.fileSizeLimited, c.action != ShimAction::Nothing);
    }

    // The folder of the case's run into a pipe, made afresh under group/, and the console text that run prints
    // before the notice, learnt from the same case with standard output a file in a folder beside it and told
    // with the pipe run's folder in its place: the two names are of one length, as velquist prints the paths.
    // No text when the run into a file does not end.
    struct PipeRun {
        std::string folder;
        std::optional<std::string> textBeforeTheNotice;
    };
    static PipeRun preparedPipeRun(const NoticeCase& c, const std::string& group) {
        const std::string folder = preparedFolder(group + "/" + c.name + "/pipe");
        const std::string measured = preparedFolder(group + "/" + c.name + "/file");
        const std::unique_ptr<RunOutput> file = makeRunOutput(OutputKind::RegularFile, measured);
        ChildProcess run(startCase(c, measured, file->forTheRun()));
        const std::string output = *file->readUntil([&run] { return run.endWithin(0ms).has_value(); }, runDeadline);
        if (!run.endWithin(0ms)) return {folder, {}};
        return {folder, withFolderRenamed(output.substr(0, bytesBeforeTheNotice(output)), measured, folder)};
    }

    static inline unsigned long firstWriteOfTheAveragedMap = 0;
};

class UnreadPipe : public UnreadConsole, public testing::WithParamInterface<NoticeCase> {};

TEST_P(UnreadPipe, ARunEndsWithinASecondOfSigtermLeavingTheOldAveragedMapEmptied) {
    const NoticeCase& c = GetParam();
    ASSERT_GT(firstWriteOfTheAveragedMap, 0u) << "no write call of a velquist run goes to the averaged map";
    const auto [folder, before] = preparedPipeRun(c, "unread");
    ASSERT_TRUE(before.has_value()) << "the run into a file does not end";

    // A pipe of one page, full as the notice comes but for the case's room.
    Pipe pipe(1);
    ASSERT_TRUE(pipe.fillLeaving(before->size() + c.room))
        << "the console text before the notice does not fit in the pipe";
    ChildProcess run(startCase(c, folder, pipe.writingEnd()));
    pipe.closeWritingEnd();
    const AtSigterm ended = sigtermOnceItWaits(run);
    if (ended.untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    const std::optional<int>& status = ended.status;
    const ProcessState stateAfterSigterm = ended.stillIn;
    const std::string output = afterTheFiller(pipe.readToTheEnd(runDeadline), pipe.filler());
    const std::string notice = emptiedNotice + averagedMapIn(folder) + "\n";
    EXPECT_TRUE(output == *before || output == *before + notice)
        << "standard output holds other text than the console text before the notice, then the notice whole or "
           "nothing of it; "
        << whatFollows(output, *before);
    ASSERT_TRUE(status.has_value()) << "the run still " << describeState(stateAfterSigterm)
                                    << " a second after SIGTERM";

    EXPECT_TRUE(endedBy(*status, SIGTERM) || (c.signal != 0 && endedBy(*status, c.signal)))
        << "the run does not end by SIGTERM" << (c.signal != 0 ? " nor by the signal raised" : "") << ": "
        << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, velquistsAveragedMap);
}

INSTANTIATE_TEST_SUITE_P(AsTheAveragedMapIsWritten, UnreadPipe, testing::ValuesIn(neverReadCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

class PipeReadOnceTheRunWaits : public UnreadConsole, public testing::WithParamInterface<NoticeCase> {};

TEST_P(PipeReadOnceTheRunWaits, StandardOutputHoldsTheConsoleTextThenTheNoticeOnceAndWholeThenTheFailure) {
    const NoticeCase& c = GetParam();
    ASSERT_GT(firstWriteOfTheAveragedMap, 0u) << "no write call of a velquist run goes to the averaged map";
    const auto [folder, before] = preparedPipeRun(c, "drained");
    ASSERT_TRUE(before.has_value()) << "the run into a file does not end";

    // Full as the notice comes; of many pages, so that the reader's first read leaves room for every piece of
    // the notice, however soon after the run writes again.
    Pipe pipe(16);
    ASSERT_TRUE(pipe.fillLeaving(before->size())) << "the console text before the notice does not fit in the pipe";
    ChildProcess run(startCase(c, folder, pipe.writingEnd()));
    pipe.closeWritingEnd();
    const ProcessState state =
        stateOnceInTheCall(run.pid(), waitsForStandardOutput(run.pid()), runDeadline);
    if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    EXPECT_NE(state, ProcessState::Elsewhere) << "the run " << describeState(state) << " with standard output full";
    const std::string output = pipe.readToTheEnd(runDeadline);
    const std::optional<int> status = run.endWithin(runDeadline);
    run.stop();

    const std::string path = averagedMapIn(folder);
    const std::string failure = c.signal != 0 ? "" : "Can not write output file " + path + "\n";
    EXPECT_EQ(afterTheFiller(output, pipe.filler()), *before + emptiedNotice + path + "\n" + failure)
        << "standard output does not hold the console text, then the notice once and whole"
        << (c.signal != 0 ? "" : ", then the failure's message");
    ASSERT_TRUE(status.has_value()) << "the run does not end once standard output is read";
    if (c.signal != 0) {
        EXPECT_TRUE(endedBy(*status, c.signal)) << "the run does not end by the signal raised: "
                                                << describeStatus(EndedRun{folder, *status, false});
    } else {
        EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 1)
            << "the run does not end with status 1: " << describeStatus(EndedRun{folder, *status, false});
    }
    expectBothNamesEmpty(folder, velquistsAveragedMap);
}

INSTANTIATE_TEST_SUITE_P(AsTheAveragedMapIsWritten, PipeReadOnceTheRunWaits, testing::ValuesIn(drainedCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

class PipeDrainedWhileTheRunIsStopped : public UnreadConsole {};

// Once the run waits for room for the notice of the averaged map, whose close failed, it is stopped
// (SIGSTOP), the pipe drained and SIGTERM sent before the run goes on (SIGCONT): the handler runs before the
// wait can return to the run, and must write the notice itself.
TEST_F(PipeDrainedWhileTheRunIsStopped, AFailedClosesNoticeIsWrittenOnceAndWholeBySigtermsHandler) {
    ASSERT_GT(closeOfTheFile(velquistsAveragedMap), 0u) << "no output close of a velquist run closes the averaged map";
    const auto [folder, before] = preparedPipeRun(failedClose, "stopped");
    ASSERT_TRUE(before.has_value()) << "the run into a file does not end";

    Pipe pipe(16);
    ASSERT_TRUE(pipe.fillLeaving(before->size())) << "the console text before the notice does not fit in the pipe";
    ChildProcess run(startCase(failedClose, folder, pipe.writingEnd()));
    pipe.closeWritingEnd();
    const ProcessState state = stateOnceInTheCall(run.pid(), waitsForStandardOutput(run.pid()), runDeadline);
    if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(state, ProcessState::SleepsInTheCall) << "the run " << describeState(state) << " with standard output full";
    ASSERT_EQ(kill(run.pid(), SIGSTOP), 0);
    ASSERT_TRUE(stopsWithin(run.pid(), runDeadline)) << "the run does not stop at SIGSTOP";
    std::string output = pipe.drain();
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);
    const std::optional<int> status = run.endWithin(endAfterSigterm);
    run.stop();
    output += pipe.readToTheEnd(runDeadline);

    const std::string notice = emptiedNoticeOf(averagedMapIn(folder));
    EXPECT_EQ(afterTheFiller(output, pipe.filler()), *before + notice)
        << "standard output does not hold the console text, then the notice once and whole";
    ASSERT_TRUE(status.has_value()) << "the run does not end within a second of SIGTERM";
    EXPECT_TRUE(endedBy(*status, SIGTERM))
        << "the run does not end by SIGTERM: " << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, velquistsAveragedMap);
}

class PipeWithAnotherWriter : public UnreadConsole, public testing::WithParamInterface<NoticeCase> {};

// The pipe is empty as the run starts: the poll that the notice's write may follow finds room.
TEST_P(PipeWithAnotherWriter, WithoutProcARunEndsWithinASecondOfSigtermLeavingTheNoticeWholeAndTheMapEmptied) {
    const NoticeCase& c = GetParam();
    if (!canHideProc()) GTEST_SKIP() << "no mount namespace without /proc can be made here for a run";
    if (!pipesTakeWritesThatMustNotWait())
        GTEST_SKIP() << "the kernel refuses writes that must not wait (RWF_NOWAIT) on a pipe";
    ASSERT_GT(firstWriteOfTheAveragedMap, 0u) << "no write call of a velquist run goes to the averaged map";
    const auto [folder, before] = preparedPipeRun(c, "taken");
    ASSERT_TRUE(before.has_value()) << "the run into a file does not end";

    Pipe pipe(16);
    const int taker = pipe.anotherWriter();
    ASSERT_GE(taker, 0) << "the pipe cannot be opened again for another writer";
    ChildProcess run(start(velquistsAveragedMap, planOf(c), folder, pipe.writingEnd(), true, ProcView::Hidden, taker));
    pipe.closeWritingEnd();
    const AtSigterm ended = sigtermOnceItWaits(run);
    if (ended.untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    const std::optional<int>& status = ended.status;
    const ProcessState stateAfterSigterm = ended.stillIn;
    const std::string output = pipe.readToTheEnd(runDeadline);

    ASSERT_TRUE(status.has_value()) << "the run still " << describeState(stateAfterSigterm)
                                    << " a second after SIGTERM";
    ASSERT_FALSE(exitedWith(*status, 125)) << "the run's mount namespace without /proc cannot be made";
    EXPECT_TRUE(endedBy(*status, SIGTERM) || endedBy(*status, c.signal))
        << "the run does not end by SIGTERM nor by the signal raised: "
        << describeStatus(EndedRun{folder, *status, false});
    EXPECT_EQ(output, *before + emptiedNoticeOf(averagedMapIn(folder)))
        << "standard output does not hold the console text, then the notice once and whole";
    expectBothNamesEmpty(folder, velquistsAveragedMap);
}

INSTANTIATE_TEST_SUITE_P(AsTheAveragedMapIsWritten, PipeWithAnotherWriter, testing::ValuesIn(roomTakenCases),
                         [](const testing::TestParamInfo<NoticeCase>& info) { return std::string(info.param.name); });

class UnreadTerminal : public UnreadConsole {};

// The run is stopped (SIGSTOP) at the averaged map's first write, with all the console text before the
// notice written, while the test fills the terminal and reads it until a little room comes back; the
// file-size limit then fails the write, and the notice of the longest path waits for more room.
TEST_F(UnreadTerminal, WithLessRoomThanTheNoticeOfALongPathARunEndsWithinASecondOfSigterm) {
    const std::string name = longestFolderName("terminal");
    const unsigned long firstWrite = firstWriteOfTheFile(velquistsAveragedMap, OutputKind::Terminal, name);
    ASSERT_GT(firstWrite, 0u) << "no write call of a velquist run on a terminal goes to the averaged map";
    const std::string folder = preparedFolder(name);

    Terminal terminal;
    ChildProcess run(startVelquist({ShimAction::SignalAtWrite, firstWrite, SIGSTOP}, folder, terminal.slave(), true));
    ASSERT_TRUE(terminal.readUntil([&run] { return stateLetter(run.pid()) == 'T'; }, runDeadline))
        << "the run does not stop at the averaged map's first write";
    terminal.readAll();
    ASSERT_TRUE(terminal.fill(runDeadline)) << "the terminal's line discipline never holds all it can";
    ASSERT_TRUE(terminal.readUntilRoom(runDeadline)) << "poll never reports room on the terminal as it is read";
    ASSERT_EQ(kill(run.pid(), SIGCONT), 0);

    // The old averaged map is emptied before its notice is written.
    const CallLookedFor waitsForRoom = waitsForStandardOutput(run.pid());
    const auto waitsWithTheMapEmptied = [&](const SystemCall& call) {
        std::error_code error;
        return waitsForRoom(call) && fs::file_size(secondName(folder), error) == 0 && !error;
    };
    if (stateOnceInTheCall(run.pid(), waitsWithTheMapEmptied, runDeadline) == ProcessState::Untold)
        GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
    ASSERT_EQ(kill(run.pid(), SIGTERM), 0);
    const std::optional<int> status = run.endWithin(endAfterSigterm);
    const ProcessState stateAfterSigterm = stateOf(run.pid(), waitsForRoom);
    run.stop();
    ASSERT_TRUE(status.has_value()) << "the run still " << describeState(stateAfterSigterm)
                                    << " a second after SIGTERM";
    EXPECT_TRUE(endedBy(*status, SIGTERM))
        << "the run does not end by SIGTERM: " << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, velquistsAveragedMap);
}

}  // namespace
