// The notice of an emptied cut-off file ("Emptied cut-off file <path>") on every kind of standard output, as
// the file's first write fails or SIGTERM comes while it is written, and the file's old version, which has a
// second name, must be emptied rather than removed:
// - standard output full and never read (a stopped pager, a stuck logger; a file or /dev/null is never
//   full): the run ends within a second, by SIGTERM or with status 1, both names of the file empty; once a
//   failed write has it wait for standard output, both names are empty already, also while dovrine's flush
//   of the console text that its stream still held waits;
// - standard output read as the run writes: the notice comes once, whole, on a line of its own, after all the
//   console text printed before it, also what the run still held buffered as the file was written, which a
//   segment file of dovrine's finds;
// - the emptying itself failing, through the file's descriptor or through its path: the run says once, on a
//   line of its own, that it can not remove the file, never that it emptied it, then fails with status 1.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <initializer_list>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProcessState.h"
#include "tests/support/StandardOutputKinds.h"
#include "tests/sweep/CutOffRuns.h"
#include "tests/sweep/SweepRuns.h"

namespace {

using namespace std::chrono_literals;

enum class Ending { FailedWrite, Sigterm };

void PrintTo(Ending ending, std::ostream* out) { *out << (ending == Ending::FailedWrite ? "FailedWrite" : "Sigterm"); }

using KindCase = std::tuple<OutputKind, Ending>;

std::string caseName(const testing::TestParamInfo<KindCase>& info) {
    const auto [kind, ending] = info.param;
    return std::string(nameOf(kind)) + "_" + testing::PrintToString(ending);
}

// Written with the console text before it still in the stream's buffer.
const CutOffRun dovrinesFirstSegment{"dovrine", "out/0_1_.cmm"};

// The kinds of standard output that the C library buffers fully, so that a run's console text may still be in
// the stream as its file is written; a terminal is buffered by lines.
constexpr OutputKind fullyBufferedStreams[] = {OutputKind::Pipe, OutputKind::Fifo, OutputKind::UnixSocket};

template <typename Case>
class NoticeOutputKinds : public CutOffRunFolders, public testing::TestWithParam<Case> {
protected:
    static void SetUpTestSuite() { makeTheInputMap(); }
};

// A run whose file is cut off at its first write, with standard output of the kind full and never read.
struct NeverReadCase {
    const CutOffRun* run;
    OutputKind kind;
    Ending ending;
};

void PrintTo(const NeverReadCase& c, std::ostream* out) {
    *out << c.run->program << "_" << nameOf(c.kind) << "_" << testing::PrintToString(c.ending);
}

template <typename Kinds>
std::vector<NeverReadCase> neverReadCases(const CutOffRun& run, const Kinds& kinds,
                                          std::initializer_list<Ending> endings) {
    std::vector<NeverReadCase> cases;
    for (const OutputKind kind : kinds)
        for (const Ending ending : endings) cases.push_back({&run, kind, ending});
    return cases;
}

class FullAndNeverRead : public NoticeOutputKinds<NeverReadCase> {
protected:
    // Dovrine's first segment file is far smaller than the limit that fails velquist's averaged map: it gets
    // its first byte, and the rest of the write fails. Its console text goes to a stream, which no file-size
    // limit holds back.
    static rlim_t limitFailingTheFirstWrite(const CutOffRun& run) {
        return &run == &dovrinesFirstSegment ? 1 : fileSizeLimit;
    }

    // On the fully buffered streams its rows have, as the file's first write fails.
    static bool holdsConsoleTextInTheStream(const CutOffRun& run) { return &run == &dovrinesFirstSegment; }

    // For messages; a path that is gone reads as empty.
    static std::string whatTheNamesHold(const std::string& folder, const CutOffRun& run) {
        return "the second name holds \"" + readWholeFile(secondName(folder)) + "\", the file's path \"" +
               readWholeFile(fileIn(folder, run)) + "\"";
    }
};

// The run is stopped (SIGSTOP) at the file's first write while the test fills standard output; the file-size
// limit then fails the write, or SIGTERM comes as the run goes on. After the failed write, the file is
// emptied before anything waits for standard output: the console text the stream held, or the notice.
TEST_P(FullAndNeverRead, TheRunEndsWithinASecondOfSigtermWithBothNamesOfTheFileEmpty) {
    const auto [runPointer, kind, ending] = GetParam();
    const CutOffRun& run = *runPointer;
    const unsigned long firstWrite = firstWriteOfTheFile(run, kind);
    ASSERT_GT(firstWrite, 0u) << "no write call of a " << run.program << " run goes to " << run.file;
    const std::string folder = preparedFolder("never_read", run);
    const std::unique_ptr<RunOutput> output = makeRunOutput(kind, folder);
    std::optional<FileSizeLimit> limit;
    if (ending == Ending::FailedWrite) limit.emplace(limitFailingTheFirstWrite(run));
    ChildProcess child(start(run, {ShimAction::SignalAtWrite, firstWrite, SIGSTOP}, folder, output->forTheRun()));
    limit.reset();
    const auto stopped = [&child] { return stateLetter(child.pid()) == 'T'; };
    output->readUntil(stopped, runDeadline);
    ASSERT_TRUE(stopped()) << "the run does not stop at the first write of " << run.file;
    output->fill();

    if (ending == Ending::Sigterm) {
        ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
        ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
    } else {
        ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
        const ProcessState state = stateOnceInTheCall(child.pid(), waitsForStandardOutput(child.pid()), runDeadline);
        if (state == ProcessState::Untold) GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
        if (state == ProcessState::SleepsInTheCall) {
            EXPECT_TRUE(readWholeFile(secondName(folder)).empty() && readWholeFile(fileIn(folder, run)).empty())
                << "both names of the file are not yet empty while the run waits for standard output: "
                << whatTheNamesHold(folder, run);
        } else {
            EXPECT_FALSE(holdsConsoleTextInTheStream(run))
                << "the run " << (state == ProcessState::Ended ? "ends" : "goes on")
                << " instead of waiting to write the console text its stream held to standard output, full and "
                   "never read";
        }
        ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    }
    const std::optional<int> status = child.endWithin(endAfterSigterm);
    ASSERT_TRUE(status.has_value()) << "the run still goes on a second after SIGTERM";
    EXPECT_TRUE(endedBy(*status, SIGTERM) || (ending == Ending::FailedWrite && exitedWith(*status, 1)))
        << "the run does not end by SIGTERM" << (ending == Ending::FailedWrite ? " nor with status 1" : "") << ": "
        << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, run);
}

std::string neverReadCaseName(const testing::TestParamInfo<NeverReadCase>& info) {
    return testing::PrintToString(info.param);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FullAndNeverRead,
                         testing::ValuesIn(neverReadCases(velquistsAveragedMap, everyOutputKind,
                                                          {Ending::FailedWrite, Ending::Sigterm})),
                         neverReadCaseName);

// The flush of the console text that the stream still holds as the file's first write fails waits for good.
INSTANTIATE_TEST_SUITE_P(ConsoleTextStillBuffered, FullAndNeverRead,
                         testing::ValuesIn(neverReadCases(dovrinesFirstSegment, fullyBufferedStreams,
                                                          {Ending::FailedWrite})),
                         neverReadCaseName);

class ReadAsTheRunWrites : public NoticeOutputKinds<KindCase> {
protected:
    struct Ended {
        std::optional<std::string> output;
        std::optional<int> status;
    };

    static Ended runToTheEnd(OutputKind kind, const ShimPlan& plan, const std::string& folder) {
        const std::unique_ptr<RunOutput> output = makeRunOutput(kind, folder);
        ChildProcess child(start(dovrinesFirstSegment, plan, folder, output->forTheRun()));
        std::optional<std::string> text =
            output->readUntil([&child] { return child.endWithin(0ms).has_value(); }, runDeadline);
        return {std::move(text), child.endWithin(0ms)};
    }
};

// The console text is that of the same run whose old file has no second name and so is removed without a
// notice; the notice comes where the file is cut off: before the failure's message, or last as SIGTERM ends
// the run. The signal handler cannot write to a pseudo terminal's master side without risking a wait, so
// there a notice from the handler is lost.
TEST_P(ReadAsTheRunWrites, TheNoticeComesOnceWholeOnALineOfItsOwnAfterTheConsoleTextBeforeIt) {
    const auto [kind, ending] = GetParam();
    const CutOffRun& run = dovrinesFirstSegment;
    const unsigned long firstWrite = firstWriteOfTheFile(run, kind);
    ASSERT_GT(firstWrite, 0u) << "no write call of a dovrine run goes to its first segment file";
    const ShimPlan plan = ending == Ending::FailedWrite ? ShimPlan{ShimAction::WriteFails, firstWrite, 0}
                                                        : ShimPlan{ShimAction::SignalAtWrite, firstWrite, SIGTERM};
    const std::string aloneFolder = preparedFolder("read_alone", run, true);
    const Ended alone = runToTheEnd(kind, plan, aloneFolder);
    const std::string folder = preparedFolder("read_named", run);
    const Ended named = runToTheEnd(kind, plan, folder);

    ASSERT_TRUE(named.status.has_value()) << "the run does not end";
    EXPECT_TRUE(ending == Ending::FailedWrite ? exitedWith(*named.status, 1) : endedBy(*named.status, SIGTERM))
        << "the run does not end " << (ending == Ending::FailedWrite ? "with status 1" : "by SIGTERM") << ": "
        << describeStatus(EndedRun{folder, *named.status, false});
    expectBothNamesEmpty(folder, run);
    if (!named.output) return;  // /dev/null

    ASSERT_TRUE(alone.status.has_value() && alone.output.has_value()) << "the run without a second name does not end";
    std::string expected = withFolderRenamed(*alone.output, aloneFolder, folder);
    const std::string notice = emptiedNoticeOf(fileIn(folder, run));
    if (ending == Ending::FailedWrite) {
        const std::size_t failure = expected.rfind("Can not write output file ");
        ASSERT_NE(failure, std::string::npos) << "the run without a second name prints no failure: " << expected;
        expected.insert(failure, notice);
    } else if (kind != OutputKind::TerminalMaster) {
        expected += notice;
    }
    EXPECT_EQ(*named.output, expected) << "standard output does not hold the console text before the notice, then "
                                          "the notice once and whole"
                                       << (ending == Ending::FailedWrite ? ", then the failure's message" : "");
}

INSTANTIATE_TEST_SUITE_P(EveryKind, ReadAsTheRunWrites,
                         testing::Combine(testing::ValuesIn(everyOutputKind),
                                          testing::Values(Ending::FailedWrite, Ending::Sigterm)),
                         caseName);

}  // namespace
