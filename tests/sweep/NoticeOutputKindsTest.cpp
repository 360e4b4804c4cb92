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

#include <algorithm>
#include <chrono>
#include <filesystem>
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

    struct Ended {
        std::optional<std::string> output;
        std::optional<int> status;
    };

    // The run with standard output of the kind read as it writes.
    static Ended runToTheEnd(const CutOffRun& run, OutputKind kind, const ShimPlan& plan, const std::string& folder) {
        const std::unique_ptr<RunOutput> output = makeRunOutput(kind, folder);
        ChildProcess child(start(run, plan, folder, output->forTheRun()));
        std::optional<std::string> text =
            output->readUntil([&child] { return child.endWithin(0ms).has_value(); }, runDeadline);
        return {std::move(text), child.endWithin(0ms)};
    }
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

class ReadAsTheRunWrites : public NoticeOutputKinds<KindCase> {};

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
    const Ended alone = runToTheEnd(run, kind, plan, aloneFolder);
    const std::string folder = preparedFolder("read_named", run);
    const Ended named = runToTheEnd(run, kind, plan, folder);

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

// Where the emptying of the file that stays fails, as the library makes it fail with EIO.
enum class CutOffAt {
    FirstWrite,  // the write fails (ENOSPC), and the file is emptied through its descriptor
    Close,       // the close fails (EIO), and the file, no longer open, is emptied through its path
};

struct FailedEmptyingCase {
    const char* name;
    CutOffAt at;
    ShimAction action;
};

void PrintTo(const FailedEmptyingCase& c, std::ostream* out) { *out << c.name; }

const FailedEmptyingCase failedEmptyingCases[] = {
    {"ThroughTheDescriptor", CutOffAt::FirstWrite, ShimAction::WriteFailsThenEmptyingFails},
    {"ThroughThePath", CutOffAt::Close, ShimAction::CloseFailsThenEmptyingFails},
};

class EmptyingFails : public NoticeOutputKinds<FailedEmptyingCase> {
protected:
    // For messages: the run's output from the first line that tells of a cut-off file or a failure on.
    static std::string fromTheFirstNoticeOn(const std::string& output) {
        std::size_t first = std::min(output.find("cut-off file "), output.find("Can not "));
        if (first == std::string::npos) return "(no notice and no failure in it)";
        first = output.rfind('\n', first);
        return output.substr(first == std::string::npos ? 0 : first + 1);
    }

    // How often the line stands in the text on a line of its own.
    static std::size_t timesOnALineOfItsOwn(const std::string& text, const std::string& line) {
        std::size_t times = 0;
        for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            if (at == 0 || text[at - 1] == '\n') ++times;
        return times;
    }
};

TEST_P(EmptyingFails, TheRunSaysOnceOnALineThatItCanNotRemoveTheFileThenFailsWithStatus1) {
    const FailedEmptyingCase& c = GetParam();
    const CutOffRun& run = velquistsAveragedMap;
    const OutputKind kind = OutputKind::Pipe;
    const unsigned long at = c.at == CutOffAt::FirstWrite ? firstWriteOfTheFile(run, kind) : closeOfTheFile(run);
    ASSERT_GT(at, 0u) << "no " << (c.at == CutOffAt::FirstWrite ? "write" : "output close") << " call of a "
                      << run.program << " run goes to " << run.file;
    const std::string folder = preparedFolder("emptying_fails", run);
    const Ended ended = runToTheEnd(run, kind, {c.action, at, 0}, folder);

    ASSERT_TRUE(ended.status.has_value() && ended.output.has_value()) << "the run does not end";
    EXPECT_TRUE(exitedWith(*ended.status, 1))
        << "the run does not end with status 1: " << describeStatus(EndedRun{folder, *ended.status, false});
    const std::string& output = *ended.output;
    const std::string path = fileIn(folder, run);
    const std::string notice = "Can not remove cut-off file " + path + "\n";
    EXPECT_EQ(timesOnALineOfItsOwn(output, notice), 1u)
        << "standard output does not say once, on a line of its own, that the file can not be removed: "
        << fromTheFirstNoticeOn(output);
    EXPECT_EQ(output.find("Emptied cut-off file "), std::string::npos)
        << "standard output says that a file that could not be emptied was emptied: " << fromTheFirstNoticeOn(output);
    const std::size_t noticeAt = output.find(notice);
    const std::string failure = "Can not write output file " + path + "\n";
    EXPECT_TRUE(noticeAt != std::string::npos && output.find(failure, noticeAt) != std::string::npos)
        << "standard output does not hold the failure's message after the notice: " << fromTheFirstNoticeOn(output);
}

INSTANTIATE_TEST_SUITE_P(OfTheAveragedMap, EmptyingFails, testing::ValuesIn(failedEmptyingCases),
                         [](const testing::TestParamInfo<FailedEmptyingCase>& info) {
                             return std::string(info.param.name);
                         });

}  // namespace
