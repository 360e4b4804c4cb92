#include "tests/support/Programs.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>

#include "tests/support/TestMaps.h"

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
    const int exitStatus = exitStatusOf(runShell(full, limitBytes));
    ProgramRun run{exitStatus, stdoutPath.empty() ? readWholeFile(outputFile) : "", readWholeFile(dir.file("stderr"))};
    std::cerr << run.errors;
    return run;
}

// Mounts a tmpfs of 64 KiB on the folder in a mount namespace of its own, fills it, runs the rest of the
// words and lists the files left; status 125 when the mount fails.
const char* const fullDiskScript =
    "folder=$1; listing=$2; shift 2; mount -t tmpfs -o size=64k tmpfs \"$folder\" || exit 125; "
    "cat /dev/zero > \"$folder/.filler\" 2>/dev/null; \"$@\"; status=$?; "
    "find \"$folder\" -type f ! -name .filler > \"$listing\"; exit $status";

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace

std::string binaryPath(const std::string& program) { return std::string(TEST_BINARY_DIR) + "/" + program; }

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
