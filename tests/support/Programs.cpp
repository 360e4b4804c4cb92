#include "tests/support/Programs.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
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
    ProgramRun run{exitStatusOf(status), stdoutPath.empty() ? readWholeFile(outputFile) : "",
                   readWholeFile(dir.file("stderr")), signalOf(status)};
    std::cerr << run.errors;
    return run;
}

// Mounts a tmpfs of 64 KiB on the folder in a mount namespace of its own, fills it, runs the rest of the
// words and lists the files left; status 125 when the mount fails.
const char* const fullDiskScript =
    "folder=$1; listing=$2; shift 2; mount -t tmpfs -o size=64k tmpfs \"$folder\" || exit 125; "
    "cat /dev/zero > \"$folder/.filler\" 2>/dev/null; \"$@\"; status=$?; "
    "find \"$folder\" -type f ! -name .filler > \"$listing\"; exit $status";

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

// Runs the program with the descriptors as its standard output and error, within the bounds, and returns its
// wait status. Everything the child needs is made before the fork, as the test may have threads of its own.
int runBounded(const RunBounds& bounds, const std::string& program, const std::vector<std::string>& arguments,
               int outputDescriptor, int errorDescriptor) {
    std::vector<std::string> words = {binaryPath(program)};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<std::string> environment = boundedEnvironment(bounds);
    const std::vector<char*> argv = pointersTo(words);
    const std::vector<char*> envp = pointersTo(environment);
    const rlim_t memory = bounds.memoryBytes;
    [[maybe_unused]] const rlimit limit{memory, memory};
    sigset_t noSignals;
    sigemptyset(&noSignals);
    std::cout.flush();
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        if (dup2(outputDescriptor, STDOUT_FILENO) < 0 || dup2(errorDescriptor, STDERR_FILENO) < 0) _exit(126);
        std::signal(SIGPIPE, SIG_DFL);
        sigprocmask(SIG_SETMASK, &noSignals, nullptr);
#ifndef __SANITIZE_ADDRESS__
        if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(126);
#endif
        alarm(bounds.seconds);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    if (child < 0) throw std::runtime_error("cannot start " + program);
    return child_process_detail::waitFor(child);
}

// Runs the program within the bounds with standard output on outputDescriptor, or into a file when it is
// negative, and closes the descriptor.
ProgramRun runBoundedCollecting(const RunBounds& bounds, const std::string& program,
                                const std::vector<std::string>& arguments, int outputDescriptor) {
    TempDir dir;
    const bool collected = outputDescriptor < 0;
    if (collected)
        outputDescriptor = open(dir.file("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errorDescriptor = open(dir.file("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (outputDescriptor < 0 || errorDescriptor < 0) throw std::runtime_error("cannot make the output files");
    const int status = runBounded(bounds, program, arguments, outputDescriptor, errorDescriptor);
    close(outputDescriptor);
    close(errorDescriptor);
    ProgramRun run{exitStatusOf(status), collected ? readWholeFile(dir.file("stdout")) : "",
                   readWholeFile(dir.file("stderr")), signalOf(status)};
    std::cerr << run.errors;
    return run;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string binaryPath(const std::string& program) { return std::string(TEST_BINARY_DIR) + "/" + program; }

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
    return runBoundedCollecting(bounds, program, arguments, -1);
}

ProgramRun runProgramWithClosedStdout(const RunBounds& bounds, const std::string& program,
                                      const std::vector<std::string>& arguments) {
    int ends[2];
    if (pipe(ends) != 0) throw std::runtime_error("cannot make a pipe");
    closeOnExec(ends[1]);
    close(ends[0]);
    return runBoundedCollecting(bounds, program, arguments, ends[1]);
}

bool canMountPrivateTmpfs() {
    TempDir dir;
    const std::string command = "unshare -rm sh -c 'mount -t tmpfs -o size=4k tmpfs \"$1\"' sh " +
                                shellQuoted(dir.path()) + " > /dev/null 2>&1";
    return exitStatusOf(std::system(command.c_str())) == 0;
}

ProgramRun runProgramOnFullDisk(const std::string& folder, const std::string& program,
                                const std::vector<std::string>& arguments, std::vector<std::string>& filesLeft) {
    TempDir dir;
    const std::string command = "unshare -rm sh -c " + shellQuoted(fullDiskScript) + " sh " + shellQuoted(folder) +
                                " " + shellQuoted(dir.file("listing")) + " " + programWords(program, arguments);
    ProgramRun run = runCommand(command, "", dir);
    filesLeft = linesOf(readWholeFile(dir.file("listing")));
    return run;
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
