// Standard output shared with other processes, as velquist's old averaged map, which has a second name, is
// cut off and must be emptied, and its notice ("Emptied cut-off file <path>") printed:
// - a background job on a terminal that stops background writers (stty tostop), sent SIGTERM and SIGCONT as
//   a shell's `kill %1` sends them: the run ends by SIGTERM within a second, both names of the file empty,
//   the notice on the terminal whole or not at all, and it never stops with the interrupt signals held; where
//   the run cannot open the terminal again (no /proc), a failed write's notice is shown before the job stops;
// - a terminal that the run cannot open again, its open file description left non-blocking, held by Ctrl-S
//   while the notice waits: the run sleeps rather than spins, and the notice comes whole once let go (Ctrl-Q);
// - several runs of one process group on one pipe, all ended together by SIGTERM to the group: every notice
//   is a whole line of its own, never mixed with another run's.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/ChildProcess.h"
#include "tests/support/EndingSignals.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/HiddenProc.h"
#include "tests/support/ProcessState.h"
#include "tests/support/StandardOutputKinds.h"
#include "tests/support/Words.h"
#include "tests/sweep/CutOffRuns.h"
#include "tests/sweep/SweepRuns.h"

namespace {

using namespace std::chrono_literals;

// Lines of numbers that a child process tells the test through a pipe: the process ids of the runs it
// started, then their wait statuses.
class Told {
public:
    Told() {
        if (pipe2(ends_, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
        fcntl(ends_[0], F_SETFL, O_NONBLOCK);
    }
    ~Told() {
        close(ends_[0]);
        close(ends_[1]);
    }
    Told(const Told&) = delete;
    Told& operator=(const Told&) = delete;

    // In the child.
    void tell(const std::vector<long>& numbers) const {
        std::string line;
        for (long number : numbers) line += std::to_string(number) + " ";
        writeWhole(ends_[1], line + "\n");
    }

    // Whether a whole line has come; reads what is there.
    bool lineHasCome() {
        char buffer[256];
        for (ssize_t n; (n = read(ends_[0], buffer, sizeof buffer)) > 0;) text_.append(buffer, static_cast<std::size_t>(n));
        return text_.find('\n') != std::string::npos;
    }

    // The numbers of the line that has come.
    std::vector<long> nextLine() {
        const std::size_t end = text_.find('\n');
        std::istringstream words(text_.substr(0, end));
        text_.erase(0, end + 1);
        std::vector<long> numbers;
        for (long number; words >> number;) numbers.push_back(number);
        return numbers;
    }

private:
    int ends_[2] = {-1, -1};
    std::string text_;
};

// Kills a process group that a test's child made, whatever is left of it, as the test ends.
struct GroupKilledAtTheEnd {
    pid_t group = 0;
    ~GroupKilledAtTheEnd() {
        if (group > 0) killpg(group, SIGKILL);
    }
};

// The signals the process has blocked, as /proc/<pid>/status gives them.
sigset_t blockedSignals(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    unsigned long long mask = 0;
    for (std::string line; std::getline(status, line);)
        if (line.rfind("SigBlk:", 0) == 0) mask = std::strtoull(line.c_str() + 7, nullptr, 16);
    sigset_t blocked;
    sigemptyset(&blocked);
    for (int signal = 1; signal <= 64; ++signal)
        if ((mask >> (signal - 1)) & 1) sigaddset(&blocked, signal);
    return blocked;
}

std::string heldInterrupts(pid_t pid) {
    const sigset_t blocked = blockedSignals(pid);
    std::string held;
    for (int signal : signalsThatEndARun)
        if (sigismember(&blocked, signal)) held += signalName(signal) + " ";
    return held;
}

enum class Ending { FailedWrite, Sigterm };

class SharedConsole : public CutOffRunFolders, public testing::Test {
protected:
    static void SetUpTestSuite() { makeTheInputMap(); }
};

// How the job's run ends, and whether it sees /proc, through which it opens the terminal again for the notices.
struct JobCase {
    Ending ending;
    ProcView proc;
    const char* name;
};

void PrintTo(const JobCase& jobCase, std::ostream* out) { *out << jobCase.name; }

class BackgroundJob : public SharedConsole, public testing::WithParamInterface<JobCase> {
protected:
    // In the child that leads the terminal's session: the job's process group, made the terminal's foreground
    // group so that the run's console text goes out, starts the run, which stops at the averaged map's first
    // write; the job is then put in the background, and the child tells the test the job's group and the run,
    // then the run's wait status.
    static void leadTheSession(int terminal, const Told& told, const ShimPlan& plan, const std::string& folder,
                               const JobCase& jobCase) {
        if (setsid() < 0 || ioctl(terminal, TIOCSCTTY, 0) != 0) throw std::runtime_error("cannot take the terminal");
        ChildProcess job([&] {
            setpgid(0, 0);
            sigset_t ttou;
            sigemptyset(&ttou);
            sigaddset(&ttou, SIGTTOU);
            sigprocmask(SIG_BLOCK, &ttou, nullptr);  // so that the job may take the foreground from the background
            tcsetpgrp(terminal, getpgrp());
            std::optional<FileSizeLimit> limit;
            if (jobCase.ending == Ending::FailedWrite) limit.emplace(fileSizeLimit);
            const pid_t run = start(velquistsAveragedMap, plan, folder, terminal, true, jobCase.proc);
            int status = 0;
            waitpid(run, &status, WUNTRACED);
            tcsetpgrp(terminal, getsid(0));
            told.tell({getpgrp(), run});
            waitpid(run, &status, 0);
            told.tell({status});
        });
        job.endWithin(std::chrono::hours(1));
    }
};

// The run is stopped (SIGSTOP) at the averaged map's first write as a foreground job and then put in the
// background; the file-size limit then fails the write once the run goes on, or SIGTERM comes with it. A run
// that cannot open the terminal again writes a failed write's notice with a write that may wait, which must
// not stop it.
TEST_P(BackgroundJob, OnATerminalThatStopsBackgroundWritersTheRunEndsBySigtermNeverStoppedWithTheInterruptsHeld) {
    const JobCase jobCase = GetParam();
    const Ending ending = jobCase.ending;
    const bool procHidden = jobCase.proc == ProcView::Hidden;
    if (procHidden && !canHideProc()) GTEST_SKIP() << "no mount namespace can be made here to hide /proc from a run";
    const CutOffRun& run = velquistsAveragedMap;
    const unsigned long firstWrite = firstWriteOfTheFile(run, OutputKind::Terminal);
    ASSERT_GT(firstWrite, 0u) << "no write call of a velquist run on a terminal goes to the averaged map";
    const std::string folder = preparedFolder("background", run);
    const std::unique_ptr<RunOutput> terminal = makeRunOutput(OutputKind::Terminal, folder);
    termios settings{};
    tcgetattr(terminal->forTheRun(), &settings);
    settings.c_lflag |= TOSTOP;
    tcsetattr(terminal->forTheRun(), TCSANOW, &settings);

    Told told;
    const ShimPlan plan{ShimAction::SignalAtWrite, firstWrite, SIGSTOP};
    ChildProcess session([&] { leadTheSession(terminal->forTheRun(), told, plan, folder, jobCase); });
    terminal->readUntil([&told] { return told.lineHasCome(); }, runDeadline);
    ASSERT_TRUE(told.lineHasCome()) << "the run does not stop at the averaged map's first write";
    const std::vector<long> job = told.nextLine();
    const GroupKilledAtTheEnd jobKilled{static_cast<pid_t>(job.at(0))};
    const auto pid = static_cast<pid_t>(job.at(1));
    const std::string notice = emptiedNoticeOf(fileIn(folder, run));

    std::string untilStopped;
    if (ending == Ending::FailedWrite) {
        // The notice goes while the interrupts are held back; the failure's message, written after, stops the run.
        ASSERT_EQ(kill(pid, SIGCONT), 0);
        const auto stoppedOrEnded = [pid] { return stateLetter(pid) == 'T' || hasEnded(pid); };
        untilStopped = *terminal->readUntil(stoppedOrEnded, runDeadline);
        ASSERT_TRUE(stoppedOrEnded()) << "the run neither stops nor ends once the write fails";
        EXPECT_EQ(heldInterrupts(pid), "") << "the run is stopped with these signals held";
        if (procHidden) {
            EXPECT_EQ(stateLetter(pid), 'T') << "the run is not stopped at its failure message, which is written "
                                                "after the notice under job control";
            EXPECT_NE(untilStopped.find(notice), std::string::npos)
                << "the run stops before the notice is shown on the terminal; after the console text it shows \""
                << untilStopped << "\"";
        }
    }
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    const std::string after = *terminal->readUntil([&told] { return told.lineHasCome(); }, endAfterSigterm);
    ASSERT_TRUE(told.lineHasCome()) << "the run still goes on a second after SIGTERM and SIGCONT; it is "
                                    << (stateLetter(pid) == 'T' ? "stopped" : "not stopped")
                                    << " with these signals held: " << heldInterrupts(pid);
    const int status = static_cast<int>(told.nextLine().at(0));
    EXPECT_TRUE(endedBy(status, SIGTERM)) << "the run does not end by SIGTERM: "
                                          << describeStatus(EndedRun{folder, status, false});
    expectBothNamesEmpty(folder, run);
    EXPECT_TRUE(after.empty() || after.rfind(notice, 0) == 0)
        << "after the console text the terminal shows other text than the notice whole or nothing of it: \""
        << after << "\"";
    EXPECT_EQ(after.find(notice, 1), std::string::npos) << "the notice is shown twice";
    if (procHidden && ending == Ending::FailedWrite) {
        EXPECT_EQ(timesFound(untilStopped + after, notice), 1u)
            << "the notice is not shown once: \"" << untilStopped + after << "\"";
    }
}

INSTANTIATE_TEST_SUITE_P(AsTheAveragedMapIsWritten, BackgroundJob,
                         testing::Values(JobCase{Ending::FailedWrite, ProcView::Shown, "FailedWrite"},
                                         JobCase{Ending::Sigterm, ProcView::Shown, "Sigterm"},
                                         JobCase{Ending::FailedWrite, ProcView::Hidden, "FailedWriteProcHidden"}),
                         [](const testing::TestParamInfo<JobCase>& info) { return std::string(info.param.name); });

class HeldTerminal : public SharedConsole {};

// Standard output a terminal that the run cannot open again (no /proc), its open file description left
// non-blocking as a program before may leave it, held by Ctrl-S once the console text before the averaged
// map is out: the run is stopped (SIGSTOP) at the map's first write, the terminal held, and the file-size
// limit then fails the write, so that the notice waits for the terminal.
TEST_F(HeldTerminal, NotOpenedAgainAndNonBlockingTheNoticeWaitsWithoutSpinningAndComesWholeOnceLetGo) {
    if (!canHideProc()) GTEST_SKIP() << "no mount namespace can be made here to hide /proc from a run";
    const CutOffRun& run = velquistsAveragedMap;
    const unsigned long firstWrite = firstWriteOfTheFile(run, OutputKind::Terminal);
    ASSERT_GT(firstWrite, 0u) << "no write call of a velquist run on a terminal goes to the averaged map";
    const std::string folder = preparedFolder("held", run);
    const std::unique_ptr<RunOutput> terminal = makeRunOutput(OutputKind::Terminal, folder);
    const int slave = terminal->forTheRun();
    ASSERT_EQ(fcntl(slave, F_SETFL, fcntl(slave, F_GETFL) | O_NONBLOCK), 0);

    std::optional<ChildProcess> child;
    {
        const FileSizeLimit limit(fileSizeLimit);
        child.emplace(start(run, {ShimAction::SignalAtWrite, firstWrite, SIGSTOP}, folder, slave, true,
                            ProcView::Hidden));
    }
    const pid_t pid = child->pid();
    const auto stoppedOrEnded = [pid] { return stateLetter(pid) == 'T' || hasEnded(pid); };
    const std::string before = *terminal->readUntil(stoppedOrEnded, runDeadline);
    ASSERT_EQ(stateLetter(pid), 'T') << "the run does not stop at the averaged map's first write";

    ASSERT_EQ(tcflow(slave, TCOOFF), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    stateOnceInTheCall(pid, waitsForStandardOutput(pid), std::chrono::seconds(1));
    const std::chrono::milliseconds cpuBefore = cpuTimeOf(pid);
    std::this_thread::sleep_for(std::chrono::seconds(1));
    const std::chrono::milliseconds spent = cpuTimeOf(pid) - cpuBefore;
    const char state = stateLetter(pid);
    EXPECT_LT(spent, std::chrono::milliseconds(100))
        << "waiting one second for the held terminal, the run takes " << spent.count()
        << " ms of CPU time (state " << state << ")";
    ASSERT_FALSE(hasEnded(pid)) << "the run ends while the terminal is held, without waiting to write the notice";

    ASSERT_EQ(tcflow(slave, TCOON), 0);
    const std::string after =
        *terminal->readUntil([&child] { return child->endWithin(std::chrono::milliseconds(0)).has_value(); },
                             runDeadline);
    const std::optional<int> status = child->endWithin(std::chrono::milliseconds(0));
    ASSERT_TRUE(status) << "the run does not end once the terminal is let go (Ctrl-Q)";
    EXPECT_TRUE(exitedWith(*status, 1)) << "the run does not exit with status 1: "
                                        << describeStatus(EndedRun{folder, *status, false});
    expectBothNamesEmpty(folder, run);
    const std::string notice = emptiedNoticeOf(fileIn(folder, run));
    EXPECT_EQ(timesFound(before + after, notice), 1u)
        << "the notice is not shown whole once after Ctrl-Q; the terminal shows \"" << after << "\"";
}

class RunsOnOnePipe : public SharedConsole {};

// Runs of one process group, as `xargs -P`, `make -j` or a batch script start them, each stopped (SIGSTOP)
// at its averaged map's first write, then SIGTERM and SIGCONT to the group, as Ctrl-C ends them: their
// handlers write their notices at once. Some rounds, each with the runs started afresh.
TEST_F(RunsOnOnePipe, EndedTogetherEachPrintsItsNoticeAsAWholeLineOfItsOwn) {
    constexpr int runs = 4;
    constexpr int rounds = 8;
    const CutOffRun& run = velquistsAveragedMap;
    const unsigned long firstWrite = firstWriteOfTheFile(run, OutputKind::Pipe);
    ASSERT_GT(firstWrite, 0u) << "no write call of a velquist run on a pipe goes to the averaged map";
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::vector<std::string> folders;
        for (int r = 0; r < runs; ++r) folders.push_back(preparedFolder("shared_" + std::to_string(r), run));
        const std::unique_ptr<RunOutput> pipe = makeRunOutput(OutputKind::Pipe, work->path());

        Told told;
        const ShimPlan plan{ShimAction::SignalAtWrite, firstWrite, SIGSTOP};
        ChildProcess group([&] {
            setpgid(0, 0);
            signal(SIGTERM, SIG_IGN);  // the runs get its default action
            std::vector<long> started;
            for (const std::string& folder : folders)
                started.push_back(start(run, plan, folder, pipe->forTheRun()));
            told.tell(started);
            std::vector<long> statuses;
            for (long pid : started) {
                int status = 0;
                waitpid(static_cast<pid_t>(pid), &status, 0);
                statuses.push_back(status);
            }
            told.tell(statuses);
        });
        const GroupKilledAtTheEnd groupKilled{group.pid()};
        pipe->readUntil([&told] { return told.lineHasCome(); }, runDeadline);
        ASSERT_TRUE(told.lineHasCome()) << "the runs are not started";
        const std::vector<long> pids = told.nextLine();
        const auto allStopped = [&pids] {
            for (long pid : pids)
                if (stateLetter(static_cast<pid_t>(pid)) != 'T') return false;
            return true;
        };
        pipe->readUntil(allStopped, runDeadline);
        ASSERT_TRUE(allStopped()) << "the runs do not all stop at their averaged maps' first writes";

        ASSERT_EQ(killpg(group.pid(), SIGTERM), 0);
        ASSERT_EQ(killpg(group.pid(), SIGCONT), 0);
        const std::string output = *pipe->readUntil([&told] { return told.lineHasCome(); }, runDeadline);
        ASSERT_TRUE(told.lineHasCome()) << "the runs do not all end";
        const std::vector<long> statuses = told.nextLine();
        for (int r = 0; r < runs; ++r) {
            EXPECT_TRUE(endedBy(static_cast<int>(statuses.at(r)), SIGTERM))
                << "run " << r << " does not end by SIGTERM: "
                << describeStatus(EndedRun{folders[r], static_cast<int>(statuses.at(r)), false});
            expectBothNamesEmpty(folders[r], run);
        }

        std::istringstream lines(output);
        std::vector<int> notices(runs, 0);
        for (std::string line; std::getline(lines, line);) {
            if (line.find("cut-off file") == std::string::npos) continue;
            int of = -1;
            for (int r = 0; r < runs; ++r)
                if (line + "\n" == emptiedNoticeOf(fileIn(folders[r], run))) of = r;
            EXPECT_GE(of, 0) << "a line is not one whole notice: \"" << line << "\"";
            if (of >= 0) ++notices[of];
        }
        for (int r = 0; r < runs; ++r) EXPECT_EQ(notices[r], 1) << "the notices of run " << r;
    }
}

}  // namespace
