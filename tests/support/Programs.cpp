#include "tests/support/Programs.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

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

}  // namespace

std::string binaryPath(const std::string& program) { return std::string(TEST_BINARY_DIR) + "/" + program; }

ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments) {
    TempDir dir;
    std::string command = shellQuoted(binaryPath(program));
    for (const std::string& argument : arguments) {
        command += ' ';
        command += shellQuoted(argument);
    }
    command += " > ";
    command += shellQuoted(dir.file("stdout"));
    const int status = std::system(command.c_str());
    const int exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return {exitStatus, readWholeFile(dir.file("stdout"))};
}
