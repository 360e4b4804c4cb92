#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "tests/support/ChildProcess.h"
#include "tests/support/TestMaps.h"

extern char** environ;

namespace {

std::string shellQuoted(const std::string& word) {
    std::string quoted = "'";
    for (char c : word) {
        if (c == '\'')
            quoted += "'\\''";
        else
            quoted += c;
    }
    return quoted + "'";
}

std::string programWords(const std::string& program, const std::vector<std::string>& arguments) {
    std::string words = shellQuoted(binaryPath(program));
    for (const std::string& argument : arguments) words += ' ' + shellQuoted(argument);
    return words;
}

int exitStatusOf(int systemResult) { return WIFEXITED(systemResult) ? WEXITSTATUS(systemResult) : -1; }

int signalOf(int waitStatus) { return WIFSIGNALED(waitStatus) ? WTERMSIG(waitStatus) : 0; }

// The run that ended with the wait status; its standard error is passed on to the test's own.
ProgramRun endedRun(int waitStatus, std::string output, std::string errors) {
    ProgramRun run{exitStatusOf(waitStatus), std::move(output), std::move(errors), signalOf(waitStatus)};
    std::cerr << run.errors;
    return run;
}

constexpr rlim_t unlimited = RLIM_INFINITY;

// Runs the shell command as std::system does, in a child whose address space is limited to limitBytes
// unless that is unlimited; the wait status of the shell.
int runShell(const std::string& command, rlim_t limitBytes) {
    if (limitBytes == unlimited) return std::system(command.c_str());
    const pid_t child = fork();
    if (child == 0) {
        const rlimit limit{limitBytes, limitBytes};
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = -1;
    if (child < 0 || waitpid(child, &status, 0) != child) return -1;
    return status;
}

// Runs the shell command with standard output sent to stdoutPath (collected when empty) and standard
// error collected.
ProgramRun runCommand(const std::string& command, const std::string& stdoutPath, const TempDir& dir,
                      rlim_t limitBytes = unlimited) {
    const std::string outputFile = stdoutPath.empty() ? dir.file("stdout") : stdoutPath;
    const std::string full =
        command + " > " + shellQuoted(outputFile) + " 2> " + shellQuoted(dir.file("stderr"));
    const int status = runShell(full, limitBytes);
    return endedRun(status, stdoutPath.empty() ? readWholeFile(outputFile) : "", readWholeFile(dir.file("stderr")));
}

// Copies the folder's content aside, mounts a tmpfs of 64 KiB on the folder in a mount namespace of its own,
// copies the content back onto it and fills it, empties /dev when its nodes are to be absent (after the
// filling, which reads /dev/zero), runs the rest of the words with the descriptors closed, and copies the
// files left, the filler removed, into the folder kept, which the test can read once the mount is gone;
// status 125 when a mount or a copy fails.
std::string fullDiskScript(const std::vector<int>& closedDescriptors, DeviceNodes deviceNodes) {
    std::string closings;
    for (const int descriptor : closedDescriptors) closings += ' ' + std::to_string(descriptor) + ">&-";
    const std::string emptyDev =
        deviceNodes == DeviceNodes::Absent ? "mount -t tmpfs -o size=4k tmpfs /dev || exit 125; " : "";
    return "folder=$1; staging=$2; kept=$3; shift 3; cp -a \"$folder\" \"$staging\" && "
           "mount -t tmpfs -o size=64k tmpfs \"$folder\" && cp -a \"$staging/.\" \"$folder\" || exit 125; "
           "cat /dev/zero > \"$folder/.filler\" 2>/dev/null; " +
           emptyDev + "\"$@\"" + closings +
           "; status=$?; rm -f \"$folder/.filler\"; cp -a \"$folder/.\" \"$kept\"; exit $status";
}

// The environment of the test, with AddressSanitizer told of the memory bound when the build has it.
std::vector<std::string> boundedEnvironment([[maybe_unused]] const RunBounds& bounds) {
    std::vector<std::string> variables;
    std::string sanitizerOptions;
    const std::string sanitizerVariable = "ASAN_OPTIONS=";
    for (char** variable = environ; *variable; ++variable) {
        const std::string text = *variable;
        if (text.rfind(sanitizerVariable, 0) == 0)
            sanitizerOptions = text.substr(sanitizerVariable.size());
        else
            variables.push_back(text);
    }
#ifdef __SANITIZE_ADDRESS__
    if (!sanitizerOptions.empty()) sanitizerOptions += ':';
    sanitizerOptions += "hard_rss_limit_mb=" + std::to_string(bounds.memoryBytes >> 20);
#endif
    if (!sanitizerOptions.empty()) variables.push_back(sanitizerVariable + sanitizerOptions);
    return variables;
}

void closeOnExec(int descriptor) { fcntl(descriptor, F_SETFD, FD_CLOEXEC); }

// In a child about to start a program: the signals of ignoredSignals ignored, every other one up to
// lastSignal at its default action (those that cannot be changed stay as they are). Allocates nothing.
void setSignalActions(int lastSignal, const std::vector<int>& ignoredSignals) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal <= lastSignal; ++signal) {
        const bool ignored = std::find(ignoredSignals.begin(), ignoredSignals.end(), signal) != ignoredSignals.end();
        action.sa_handler = ignored ? SIG_IGN : SIG_DFL;
        sigaction(signal, &action, nullptr);
    }
}

// How a program's process is set up beyond its bounds: the signals it starts with ignored, the descriptors it
// starts with closed, and whether it runs as a user whom permission bits hold back.
struct ProcessSetup {
    std::vector<int> ignoredSignals = {};
    std::vector<int> closedDescriptors = {};
    bool unprivileged = false;
};

// Starts the executable with the descriptors as its standard output and error, within the bounds, set up as
// the setup says, and returns its process id. Everything the child needs is made before the fork, as the test
// may have threads of its own.
pid_t startBounded(const RunBounds& bounds, const std::string& executable, const std::vector<std::string>& arguments,
                   int outputDescriptor, int errorDescriptor, const ProcessSetup& setup) {
    std::vector<std::string> words = {executable};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = boundedEnvironment(bounds);
    const std::vector<char*> argv = pointersTo(words);
    const std::vector<char*> envp = pointersTo(environment);
    const rlim_t memory = bounds.memoryBytes;
    [[maybe_unused]] const rlimit limit{memory, memory};
    const rlim_t fileBytes = bounds.fileBytes.value_or(0);
    const rlimit fileLimit{fileBytes, fileBytes};
    const rlimit noCore{0, 0};
    const int lastSignal = SIGRTMAX;
    sigset_t noSignals;
    sigemptyset(&noSignals);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(outputDescriptor, STDOUT_FILENO) < 0 || dup2(errorDescriptor, STDERR_FILENO) < 0) _exit(126);
        for (const int descriptor : setup.closedDescriptors) close(descriptor);
        setSignalActions(lastSignal, setup.ignoredSignals);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
        if (setrlimit(RLIMIT_CORE, &noCore) != 0) _exit(126);
        if (bounds.fileBytes && setrlimit(RLIMIT_FSIZE, &fileLimit) != 0) _exit(126);
#ifndef __SANITIZE_ADDRESS__
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
#endif
        if (setup.unprivileged && !dropToUnprivileged()) _exit(126);
        alarm(bounds.seconds);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0) throw std::runtime_error("cannot start " + executable);
    return child;
}

// Reads what a child writes into the reading ends of its standard output and error pipes (a negative one is
// not read) until both end, and closes them.
void readUntilBothEnd(int outputEnd, int errorEnd, std::string& output, std::string& errors) {
    pollfd ends[] = {{outputEnd, POLLIN, 0}, {errorEnd, POLLIN, 0}};
    std::string* const texts[] = {&output, &errors};
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("cannot wait for the output of a program");
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0) continue;
            char buffer[4096];
            const ssize_t n = read(ends[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                texts[i]->append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                close(ends[i].fd);
                ends[i].fd = -1;
            }
        }
    }
}

// A pipe whose ends are closed when a program starts (the child's copies, made by dup2, stay open).
void makePipe(int ends[2]) {
    if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
    closeOnExec(ends[0]);
    closeOnExec(ends[1]);
}

// Runs the executable within the bounds, set up as the setup says, with standard output on outputDescriptor,
// or collected through a pipe when it is negative, and closes the descriptor.
ProgramRun runBoundedCollecting(const RunBounds& bounds, const std::string& executable,
                                const std::vector<std::string>& arguments, int outputDescriptor,
                                const ProcessSetup& setup = {}) {
    int outputEnds[2] = {-1, -1}, errorEnds[2];
    if (outputDescriptor < 0) {
        makePipe(outputEnds);
        outputDescriptor = outputEnds[1];
    }
    makePipe(errorEnds);
    const pid_t child = startBounded(bounds, executable, arguments, outputDescriptor, errorEnds[1], setup);
    close(outputDescriptor);
    close(errorEnds[1]);
    std::string output, errors;
    readUntilBothEnd(outputEnds[0], errorEnds[0], output, errors);
    return endedRun(child_process_detail::waitFor(child), std::move(output), std::move(errors));
}

// The files under kept, a copy of folder, by their paths in folder.
std::vector<FileLeft> filesCopied(const std::string& kept, const std::string& folder) {
    std::vector<FileLeft> files;
    for (auto& [name, text] : filesUnder(kept)) files.push_back({folder + "/" + name, std::move(text)});
    return files;
}

}  // namespace

std::string endingOf(const ProgramRun& run) {
    return run.killedBy == 0 ? "exit status " + std::to_string(run.exitStatus)
                             : std::string("killed by ") + strsignal(run.killedBy);
}

std::string binaryPath(const std::string& program) { return std::string(TEST_BINARY_DIR) + "/" + program; }

TempDir* PhantomInputsTest::inputs = nullptr;

std::unique_ptr<TempDir> makePhantomInputs() {
    auto inputs = std::make_unique<TempDir>();
    const ProgramRun phantom =
        runProgram("phantom", {"--seed-row", "40", "--seeds-out", inputs->file("seeds.cmm"), "--clusters-out",
                               inputs->file("cluster.cmm"), inputs->file("map.mrc")});
    EXPECT_EQ(phantom.exitStatus, 0) << phantom.output;
    return inputs;
}

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir dir;
    return runCommand(programWords(program, arguments), "", dir);
}

ProgramRun runProgramWithStdoutTo(const std::string& stdoutPath, const std::string& program,
                                  const std::vector<std::string>& arguments) {
    TempDir dir;
    return runCommand(programWords(program, arguments), stdoutPath, dir);
}

ProgramRun runProgramWithAddressSpaceLimit(std::size_t limitBytes, const std::string& program,
                                           const std::vector<std::string>& arguments) {
    TempDir dir;
    return runCommand(programWords(program, arguments), "", dir, limitBytes);
}

ProgramRun runProgramWithin(const RunBounds& bounds, const std::string& program,
                            const std::vector<std::string>& arguments) {
    return runBoundedCollecting(bounds, binaryPath(program), arguments, -1);
}

ProgramRun runProgramWithDescriptorsClosed(const std::vector<int>& closedDescriptors, const std::string& program,
                                           const std::vector<std::string>& arguments) {
    return runBoundedCollecting({}, binaryPath(program), arguments, -1, {.closedDescriptors = closedDescriptors});
}

std::optional<ProgramRun> runProgramUnprivileged(const std::string& program,
                                                 const std::vector<std::string>& arguments) {
    if (!runUnprivileged([] { return std::string(); })) return std::nullopt;
    // The build folder may lie where that user can not go (a checkout under /root, a folder of mktemp -d), so
    // a copy of the program is run from a folder that lets everybody in.
    TempDir reachable;
    std::filesystem::permissions(reachable.path(), std::filesystem::perms::owner_all |
                                                       std::filesystem::perms::group_read |
                                                       std::filesystem::perms::group_exec |
                                                       std::filesystem::perms::others_read |
                                                       std::filesystem::perms::others_exec);
    const std::string copy = reachable.file(program);
    std::filesystem::copy_file(binaryPath(program), copy);
    return runBoundedCollecting({}, copy, arguments, -1, {.unprivileged = true});
}

ProgramRun runProgramWithClosedStdout(const RunBounds& bounds, const std::string& program,
                                      const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
    closeOnExec(ends[1]);
    close(ends[0]);
    return runBoundedCollecting(bounds, binaryPath(program), arguments, ends[1]);
}

bool canMountPrivateTmpfs() {
    TempDir dir;
    const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs \"$1\"' sh " +
                                shellQuoted(dir.path()) + " > /dev/null 2>&1";
    return exitStatusOf(std::system(command.c_str())) == 0;
}

ProgramRun runProgramOnFullDisk(const std::string& folder, const std::string& program,
                                const std::vector<std::string>& arguments, std::vector<FileLeft>& filesLeft,
                                const std::vector<int>& closedDescriptors, DeviceNodes deviceNodes) {
    TempDir dir;
    const std::string kept = dir.file("kept");
    std::filesystem::create_directory(kept);
    const std::string command = "unshare -rm sh -c " + shellQuoted(fullDiskScript(closedDescriptors, deviceNodes)) +
                                " sh " + shellQuoted(folder) + " " + shellQuoted(dir.file("staging")) + " " +
                                shellQuoted(kept) + " " + programWords(program, arguments);
    ProgramRun run = runCommand(command, "", dir);
    filesLeft = filesCopied(kept, folder);
    return run;
}

BackgroundRun::BackgroundRun(const RunBounds& bounds, const std::string& program,
                             const std::vector<std::string>& arguments, const std::vector<int>& ignoredSignals) {
    const int outputDescriptor = open(dir_.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errorDescriptor = open(dir_.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outputDescriptor < 0 || errorDescriptor < 0) throw std::runtime_error("cannot make the output files");
    pid_ = startBounded(bounds, binaryPath(program), arguments, outputDescriptor, errorDescriptor,
                        {.ignoredSignals = ignoredSignals});
    close(outputDescriptor);
    close(errorDescriptor);
}

BackgroundRun::~BackgroundRun() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    child_process_detail::waitFor(pid_);
}

std::optional<ProgramRun> BackgroundRun::endWithin(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) throw std::logic_error("the run has been waited for already");
    const std::optional<int> status = waitStatusWithin(pid_, timeout);
    if (!status) return std::nullopt;
    pid_ = -1;
    return endedRun(*status, readWholeFile(dir_.file("stdout")), readWholeFile(dir_.file("stderr")));
}

std::vector<std::string> withPhantomInputs(const std::vector<std::string>& words, const TempDir& inputs,
                                           const std::string& out) {
    std::vector<std::string> arguments;
    for (const std::string& word : words) {
        if (word == "{map}") arguments.push_back(inputs.file("map.mrc"));
        else if (word == "{seeds}") arguments.push_back(inputs.file("seeds.cmm"));
        else if (word == "{cluster}") arguments.push_back(inputs.file("cluster.cmm"));
        else if (word == "{out}") arguments.push_back(out);
        else arguments.push_back(word);
    }
    return arguments;
}
