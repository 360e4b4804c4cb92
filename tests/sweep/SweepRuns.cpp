// Starting, waiting for and reading the program runs of the allocation sweep.
#include "tests/sweep/SweepRuns.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <system_error>

#include "tests/support/EndingSignals.h"
#include "tests/support/HiddenProc.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"
#include "tests/support/Words.h"

// The test's environment as the process holds it; environmentWithoutTheLibrary walks it, up to the
// null entry, to build every run's environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// A run that takes this long has hung; the sweep's runs take milliseconds.
constexpr auto runTimeLimit = std::chrono::seconds(60);

// Pads with leading zeros up to the width; a longer value is kept whole, never cut: zeroPadded(42,
// 6) gives "000042", zeroPadded(1234567, 6) gives "1234567".
std::string zeroPadded(unsigned long value, int width) {
    std::string digits = std::to_string(value);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<std::size_t>(width) - digits.size(), '0');
    return digits;
}

// Looks the action up in shimActionWords and gives its four letters; an action missing from the
// table is spelled "none", the same as Nothing.
const char* actionWord(ShimAction action) {
    for (const ShimActionWord& word : shimActionWords)
        if (word.action == action) return word.word;
    return "none";
}

// Every plan spells to the same length, so that the environment of every run has the same size.
std::string planText(const ShimPlan& plan) {
    // The widths are fixed at 4, 9, 2 and 2 with single spaces, so SignalAtWrite at write 17 with
    // signal 15 and no second signal spells "sigW 000000017 15 00", 20 characters, as long as at
    // stays under ten digits and both signals under three.
    return std::string(actionWord(plan.action)) + " " + zeroPadded(plan.at, 9) + " " +
           zeroPadded(static_cast<unsigned long>(plan.signal), 2) + " " +
           zeroPadded(static_cast<unsigned long>(plan.secondSignal), 2);
}

// Both prefixes are 11 characters, so one length serves both: any LD_PRELOAD, whatever library it
// names, and every SWEEP_SHIM_ variable, set or not by this code, is dropped.
bool isShimVariable(const char* entry) {
    return std::strncmp(entry, "LD_PRELOAD=", 11) == 0 || std::strncmp(entry, "SWEEP_SHIM_", 11) == 0;
}

// The test's own environment, without the library's variables, should the test itself run with them.
std::vector<std::string> environmentWithoutTheLibrary() {
    std::vector<std::string> environment;
    // Copies each entry as text, so later pushes of the library's variables never touch the test's
    // own environment.
    for (char** entry = environ; *entry != nullptr; ++entry)
        if (!isShimVariable(*entry)) environment.push_back(*entry);
    return environment;
}

// The runs that go at once: as many as the processors ctest sets aside for the test.
std::size_t childrenAtOnce() {
    const char* text = std::getenv("SWEEP_CHILDREN");
    // A missing variable, or text that strtoul reads as 0 such as "0" or "abc", falls back to two
    // runs at once.
    const unsigned long children = text != nullptr ? std::strtoul(text, nullptr, 10) : 0;
    return children > 0 ? children : 2;
}

// SIGCHLD held while children run, so that the wait for the next one to end sleeps until one does (or a
// second passes, to look for runs that have hung) instead of polling.
class ChildSignalsHeld {
public:
    // SIGCHLD is blocked before any child starts, so a child that ends before waitForOne is called
    // leaves the signal pending rather than lost; the old mask is kept for the destructor.
    ChildSignalsHeld() {
        sigemptyset(&childEnded_);
        sigaddset(&childEnded_, SIGCHLD);
        sigprocmask(SIG_BLOCK, &childEnded_, &previous_);
    }
    ~ChildSignalsHeld() { sigprocmask(SIG_SETMASK, &previous_, nullptr); }
    ChildSignalsHeld(const ChildSignalsHeld&) = delete;
    ChildSignalsHeld& operator=(const ChildSignalsHeld&) = delete;

    void waitForOne() const {
        const timespec second{1, 0};
        // Returns on a pending SIGCHLD, which it takes, or after one second; the result is not
        // needed, as the caller's loop asks waitpid again either way, so several children ending
        // under one pending SIGCHLD are all still reaped.
        sigtimedwait(&childEnded_, nullptr, &second);
    }

private:
    sigset_t childEnded_;
    sigset_t previous_;
};

// No core files while children run, which inherit the limit: SIGQUIT and SIGXCPU would have every run that
// they end write one into the test's folder.
class CoreFilesOff {
public:
    CoreFilesOff() {
        getrlimit(RLIMIT_CORE, &previous_);
        // Only the soft limit drops to 0; the hard limit is kept, which lets the destructor raise
        // the soft limit back without privilege.
        const rlimit none{0, previous_.rlim_max};
        setrlimit(RLIMIT_CORE, &none);
    }
    ~CoreFilesOff() { setrlimit(RLIMIT_CORE, &previous_); }
    CoreFilesOff(const CoreFilesOff&) = delete;
    CoreFilesOff& operator=(const CoreFilesOff&) = delete;

private:
    rlimit previous_{};
};

}  // namespace

std::string signalName(int signal) {
    // sigabbrev_np gives the name without "SIG", or null for a number it has no name for, which is
    // then shown as "signal <n>".
    const char* abbreviation = sigabbrev_np(signal);
    return abbreviation != nullptr ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
}

std::string describe(const ShimPlan& plan) {
    // Six digits here against nine in planText, so the sweep's descriptions line up while the
    // count stays under a million; larger counts show all their digits.
    const std::string at = zeroPadded(plan.at, 6);
    switch (plan.action) {
    case ShimAction::FailOnce: return "allocation " + at + " fails once";
    case ShimAction::FailFromThereOn: return "allocations from " + at + " on fail";
    case ShimAction::SignalAtAllocation: return signalName(plan.signal) + " at allocation " + at;
    case ShimAction::SignalAtWrite: return signalName(plan.signal) + " at write " + at;
    case ShimAction::SignalAtWriteThenSecondAtRemoval:
        return signalName(plan.signal) + " at write " + at + ", " + signalName(plan.secondSignal) +
               " at the removal after it";
    case ShimAction::SignalAfterOpenOrCut: return signalName(plan.signal) + " after open-or-cut " + at;
    case ShimAction::SignalAfterClose: return signalName(plan.signal) + " after output close " + at;
    case ShimAction::CloseFails: return "output close " + at + " fails (EIO)";
    case ShimAction::WriteFails: return "write " + at + " fails (ENOSPC)";
    case ShimAction::WriteFailsThenSignalAtRemoval:
        return "write " + at + " fails (ENOSPC), " + signalName(plan.signal) + " at the removal after it";
    case ShimAction::WriteFailsThenSignalAfterNextWrite:
        return "write " + at + " fails (ENOSPC), " + signalName(plan.signal) + " after the next write that writes";
    case ShimAction::WriteFailsThenEmptyingFails: return "write " + at + " fails (ENOSPC), then the emptying (EIO)";
    case ShimAction::CloseFailsThenEmptyingFails: return "output close " + at + " fails (EIO), then the emptying (EIO)";
    default: return "nothing fails";
    }
}

std::string describeStatus(const EndedRun& run) {
    // Checked first because a timed-out run was ended by the runner's SIGKILL, and its status
    // alone would read as "killed by SIGKILL"; a status that is neither an exit nor a signal falls
    // through to the raw number.
    if (run.timedOut) return "timed out";
    if (WIFEXITED(run.waitStatus)) return "exit " + std::to_string(WEXITSTATUS(run.waitStatus));
    if (WIFSIGNALED(run.waitStatus)) return "killed by " + signalName(WTERMSIG(run.waitStatus));
    return "wait status " + std::to_string(run.waitStatus);
}

ShimReport readShimReport(const std::string& path) {
    ShimReport report;
    std::istringstream in(readWholeFile(path));
    // Reads word by word: each known keyword is followed by its value, and any other word starts
    // an opening line of a kind word, two counts and a path to the end of the line.
    for (std::string word; in >> word;) {
        if (word == "allocations") in >> report.allocations;
        else if (word == "writes") in >> report.writes;
        else if (word == "opensAndCuts") in >> report.opensAndCuts;
        else if (word == "outputCloses") in >> report.outputCloses;
        else if (word == "raised") in >> report.raisedSignal;
        else if (word == "closedBeforeSignal") std::getline(in >> std::ws, report.closedBeforeSignal);
        else if (word == "failedClose") std::getline(in >> std::ws, report.failedClose);
        else if (word == "failedWrite") {
            // The descriptor is read as a number, then the path takes the rest of the line, spaces
            // and all; "-" stands for a write with no path and becomes empty.
            std::getline(in >> report.failedWrite.fd >> std::ws, report.failedWrite.path);
            if (report.failedWrite.path == "-") report.failedWrite.path.clear();
        } else {
            // The first field is true only for the word "open"; any other kind word gives false.
            ShimReport::Opening opening{word == "open", 0, 0, ""};
            in >> opening.openedAt >> opening.closedAt;
            std::getline(in >> std::ws, opening.path);
            report.openings.push_back(opening);
        }
    }
    return report;
}

namespace {

// The number the room taker has in a run.
constexpr int roomTakerInTheRun = 3;

// Forked rather than spawned, as the child must move into a mount namespace of its own before it becomes the
// run; it then sets up what posix_spawn would.
pid_t startWithoutProc(char* const argv[], char* const envp[], int outputDescriptor, int roomTaker,
                       const std::string& stderrPath) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::system_error(errno, std::generic_category(), "fork");
    if (pid > 0) return pid;
    // Each failing step has its own exit status, 125 for /proc, 126 for the descriptors, 127 for
    // exec, so the wait status tells which step did not happen.
    if (!hideProcFromThisProcess()) _exit(125);
    const int input = open("/dev/null", O_RDONLY);
    const int error = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (input < 0 || error < 0 || dup2(input, 0) < 0 || dup2(outputDescriptor, 1) < 0 || dup2(error, 2) < 0) _exit(126);
    // dup2 onto itself would leave the descriptor to be closed on exec.
    if (roomTaker >= 0 && (roomTaker == roomTakerInTheRun ? fcntl(roomTaker, F_SETFD, 0) != 0
                                                          : dup2(roomTaker, roomTakerInTheRun) < 0))
        _exit(126);
    // A forked child inherits the test's mask, SIGCHLD held by ChildSignalsHeld among it, and
    // execve keeps both the mask and ignored dispositions; clearing them here does what
    // POSIX_SPAWN_SETSIGMASK and POSIX_SPAWN_SETSIGDEF do in the spawned path.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int signal : signalsThatEndARun) std::signal(signal, SIG_DFL);
    // execve returns only on failure.
    execve(argv[0], argv, envp);
    _exit(127);
}

}  // namespace

// The run gets /dev/null as standard input, outputDescriptor as standard output, folder/stderr as
// standard error and, when roomTaker is not negative, that descriptor as 3; argv[0] is also the
// path that is executed.
pid_t startRunWithPlan(const std::string& program, const std::vector<std::string>& arguments, const ShimPlan& plan,
                       const std::string& folder, int outputDescriptor, bool withLibrary, ProcView proc,
                       int roomTaker) {
    std::vector<std::string> words{binaryPath(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = environmentWithoutTheLibrary();
    if (withLibrary) {
        // SWEEP_SHIM_LIBRARY must be a string literal, as it is joined to the prefix at compile
        // time.
        environment.push_back("LD_PRELOAD=" SWEEP_SHIM_LIBRARY);
        environment.push_back("SWEEP_SHIM_PLAN=" + planText(plan));
        environment.push_back("SWEEP_SHIM_REPORT=" + folder + "/report");
        environment.push_back("SWEEP_SHIM_WATCH=" + folder + "/out");
        // Tells the library the descriptor number inside the run, not the test's own number for
        // it.
        if (roomTaker >= 0) environment.push_back("SWEEP_SHIM_ROOM_TAKER=" + std::to_string(roomTakerInTheRun));
    }
    std::vector<char*> argv = pointersTo(words);
    std::vector<char*> envp = pointersTo(environment);
    const std::string stderrPath = folder + "/stderr";
    if (proc == ProcView::Hidden)
        return startWithoutProc(argv.data(), envp.data(), outputDescriptor, roomTaker, stderrPath);

    // posix_spawn, unlike fork, does not make the test's pages copy-on-write, which would cost more than
    // the run itself.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outputDescriptor, 1);
    posix_spawn_file_actions_addopen(&actions, 2, stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (roomTaker >= 0) posix_spawn_file_actions_adddup2(&actions, roomTaker, roomTakerInTheRun);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The runs start with nothing blocked, even while runChildren holds SIGCHLD for the test.
    posix_spawnattr_setsigmask(&attributes, &none);
    // A test started in the background of a shell inherits SIGINT ignored, and under nohup SIGHUP: the
    // runs get the signals' default actions whatever the test has.
    sigset_t raised;
    sigemptyset(&raised);
    for (int signal : signalsThatEndARun) sigaddset(&raised, signal);
    posix_spawnattr_setsigdefault(&attributes, &raised);
    // Without these flags posix_spawn ignores the mask and default set given above.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    pid_t pid = 0;
    const int failed = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number rather than setting errno.
    if (failed != 0) throw std::system_error(failed, std::generic_category(), "posix_spawn " + words[0]);
    return pid;
}

// started is compared with runTimeLimit on each pass of runChildren; killed makes sure SIGKILL is
// sent once and is passed to the judge as a timed-out run.
struct SweepRunner::Child {
    pid_t pid;
    ShimPlan plan;
    std::string folder;
    std::chrono::steady_clock::time_point started;
    bool killed;  // for running past runTimeLimit
};

SweepRunner::SweepRunner(std::string workFolder, std::string program, std::vector<std::string> arguments)
    : workFolder_(std::move(workFolder)), program_(std::move(program)), arguments_(std::move(arguments)) {}

SweepRunner::Child SweepRunner::start(const ShimPlan& plan, const Prepare& prepare, bool withLibrary) {
    // serial_ only grows, so each run of a runner gets a folder of its own, run_000000, run_000001
    // and so on.
    const std::string folder = workFolder_ + "/run_" + zeroPadded(serial_++, 6);
    const std::string out = folder + "/out";
    fs::create_directories(out);
    prepare(folder);

    std::vector<std::string> arguments;
    // Each argument that is exactly "{out}" becomes the run's out folder; others pass as given.
    for (const std::string& argument : arguments_) arguments.push_back(argument == "{out}" ? out : argument);
    const std::string stdoutPath = folder + "/stdout";
    // O_CLOEXEC keeps this descriptor out of other runs started later; the run still gets it as
    // standard output, because a duplicated descriptor does not carry the flag, and the test
    // closes its copy once the run has started.
    const int output = open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (output < 0) throw std::system_error(errno, std::generic_category(), "open " + stdoutPath);
    const pid_t pid = startRunWithPlan(program_, arguments, plan, folder, output, withLibrary);
    close(output);
    return Child{pid, plan, folder, std::chrono::steady_clock::now(), false};
}

void SweepRunner::runAll(const std::vector<ShimPlan>& plans, const Prepare& prepare, const Judge& judge,
                         bool keepFolders) {
    runChildren(plans, prepare, judge, keepFolders, true);
}

void SweepRunner::runChildren(const std::vector<ShimPlan>& plans, const Prepare& prepare, const Judge& judge,
                              bool keepFolders, bool withLibrary) {
    // Both stay in force for the whole loop and are undone when runChildren returns or throws.
    const ChildSignalsHeld held;
    const CoreFilesOff noCoreFiles;
    const std::size_t width = childrenAtOnce();
    std::vector<Child> running;
    std::size_t next = 0;
    while (next < plans.size() || !running.empty()) {
        while (next < plans.size() && running.size() < width)
            running.push_back(start(plans[next++], prepare, withLibrary));
        const auto now = std::chrono::steady_clock::now();
        // A run past the limit is killed once; it is reaped later like any other, with killed set.
        for (Child& child : running)
            if (!child.killed && now - child.started > runTimeLimit) {
                kill(child.pid, SIGKILL);
                child.killed = true;
            }
        int status = 0;
        // Reaps any child of the test process; one not in running is skipped below.
        const pid_t ended = waitpid(-1, &status, WNOHANG);
        // No child has ended yet: sleep until a SIGCHLD or a second passes, then look at the time
        // limits again.
        if (ended <= 0) {
            held.waitForOne();
            continue;
        }
        const auto child =
            std::find_if(running.begin(), running.end(), [ended](const Child& c) { return c.pid == ended; });
        if (child == running.end()) continue;
        // The judge sees the folder before it is removed.
        judge(child->plan, EndedRun{child->folder, status, child->killed});
        if (!keepFolders) {
            std::error_code ignored;
            fs::remove_all(child->folder, ignored);
        }
        running.erase(child);
    }
}

EndedRun SweepRunner::runOnce(const ShimPlan& plan, const Prepare& prepare, bool withLibrary) {
    // One plan, with folders kept so that the caller can read the run's files; the judge copies
    // the only EndedRun out.
    EndedRun ended;
    runChildren({plan}, prepare, [&ended](const ShimPlan&, const EndedRun& run) { ended = run; }, true, withLibrary);
    return ended;
}
