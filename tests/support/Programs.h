#pragma once

#include <string>
#include <vector>

struct ProgramRun {
    int exitStatus;
    std::string output;  // standard output
};

// Runs build/bin/<program> with the arguments (each passed as one word) and collects its output.
ProgramRun runProgram(const std::string& program, const std::vector<std::string>& arguments);

// The path of a built program or tool.
std::string binaryPath(const std::string& program);
