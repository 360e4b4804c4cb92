// The notice of an emptied cut-off file ("Emptied cut-off file <path>") on every kind of standard output, as
// the file's first write fails or SIGTERM comes while it is written, and the file's old version, which has a
// second name, must be emptied rather than removed:
// - standard output full and never read (a stopped pager, a stuck logger; a file or /dev/null is never
//   full): the run ends within a second, by SIGTERM or with status 1, both names of the file empty;
// - standard output read as the run writes: the notice comes once, whole, on a line of its own, after all the
//   console text printed before it, also what the run still held buffered as the file was written, which a
//   segment file of dovrine's finds.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>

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

class NoticeOutputKinds : public CutOffRunFolders, public testing::TestWithParam<KindCase> {
protected:
    static void SetUpTestSuite() { makeTheInputMap(); }
};

class FullAndNeverRead : public NoticeOutputKinds {};

// The run is stopped (SIGSTOP) at the averaged map's first write while the test fills standard output; the
// file-size limit then fails the write, or SIGTERM comes as the run goes on.
TEST_P(FullAndNeverRead, TheRunEndsWithinASecondOfSigtermWithBothNamesOfTheFileEmpty) {
    const auto [kind, ending] = GetParam();
    const CutOffRun& run = velquistsAveragedMap;
    const unsigned long firstWrite = firstWriteOfTheFile(run, kind);
    ASSERT_GT(firstWrite, 0u) << "no write call of a velquist run goes to the averaged map";
    const std::string folder = preparedFolder("never_read", run);
    const std::unique_ptr<RunOutput> output = makeRunOutput(kind, folder);
    std::optional<FileSizeLimit> limit;
    if (ending == Ending::FailedWrite) limit.emplace(fileSizeLimit);
    ChildProcess child(start(run, {ShimAction::SignalAtWrite, firstWrite, SIGSTOP}, folder, output->forTheRun()));
    limit.reset();
    const auto stopped = [&child] { return stateLetter(child.pid()) == 'T'; };
    output->readUntil(stopped, runDeadline);
    ASSERT_TRUE(stopped()) << "the run does not stop at the averaged map's first write";
    output->fill();

    if (ending == Ending::Sigterm) {
        ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
        ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
    } else {
        ASSERT_EQ(kill(child.pid(), SIGCONT), 0);
        const auto sleeps = [](const SystemCall&) { return true; };
        if (stateOnceInTheCall(child.pid(), sleeps, runDeadline) == ProcessState::Untold)
            GTEST_SKIP() << "/proc/<pid>/syscall does not tell the call a process is in";
        ASSERT_EQ(kill(child.pid(), SIGTERM), 0);
    }
    const std::optional<int> status = child.endWithin(endAfterSigterm);
    ASSERT_TRUE(status.has_value()) << "the run still goes on a second after SIGTERM";
    EXPECT_TRUE(endedBy(*status, SIGTERM) || (ending == Ending::FailedWrite && exitedWith(*status, 1)))
        << "the run does not end by SIGTERM" << (ending == Ending::FailedWrite ? " nor with status 1" : "") << ": "
        << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, run);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, FullAndNeverRead,
                         testing::Combine(testing::ValuesIn(everyOutputKind),
                                          testing::Values(Ending::FailedWrite, Ending::Sigterm)),
                         caseName);

class ReadAsTheRunWrites : public NoticeOutputKinds {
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
