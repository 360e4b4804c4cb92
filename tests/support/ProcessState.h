#pragma once

// What /proc tells of a program run that a test waits for: whether it sleeps in the system call the test
// looks for (an open that waits for a FIFO's reader, a write that waits for room in a pipe), or has ended.

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>

// The run sleeps in the call looked for, is elsewhere (running or sleeping in another call), has ended, or
// /proc does not tell the call a process is in.
enum class ProcessState { SleepsInTheCall, Elsewhere, Ended, Untold };

// A system call as /proc/<pid>/syscall gives it: its number, and its first argument in hex (a descriptor
// for a write).
struct SystemCall {
    std::string number;
    std::string firstArgument;
};

using CallLookedFor = std::function<bool(const SystemCall& call)>;

// What the process's descriptor is open on, as /proc/<pid>/fd names it: a path, "pipe:[inode]", ...; empty
// when it is not open. Two descriptors open on one file name the same.
inline std::string fileOfDescriptor(pid_t pid, unsigned long descriptor) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::read_symlink(
        "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(descriptor), error);
    return error ? std::string() : file.string();
}

inline bool isCall(const SystemCall& call, long number) { return call.number == std::to_string(number); }

// Where a run waits for its standard output to take more: a write to the file standard output is open on,
// through descriptor 1 or another descriptor opened on that file, or a poll, which the programs make only to
// wait for room there.
inline CallLookedFor waitsForStandardOutput(pid_t pid) {
    return [pid](const SystemCall& call) {
        if (isCall(call, SYS_poll) || isCall(call, SYS_ppoll)) return true;
        if (!isCall(call, SYS_write) && !isCall(call, SYS_writev)) return false;
        const std::string file = fileOfDescriptor(pid, std::strtoul(call.firstArgument.c_str(), nullptr, 16));
        return !file.empty() && file == fileOfDescriptor(pid, STDOUT_FILENO);
    };
}

// The fields of /proc/<pid>/stat after the process's name, from its state (field 3) on; empty when it is gone.
inline std::string statFieldsAfterTheName(pid_t pid) {
    std::string status;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/stat"), status);
    const std::size_t nameEnd = status.rfind(')');
    return nameEnd == std::string::npos || nameEnd + 2 >= status.size() ? std::string() : status.substr(nameEnd + 2);
}

// The letter of the process's state in /proc/<pid>/stat (S for sleeping, Z for ended, ...); Z when it is gone.
inline char stateLetter(pid_t pid) {
    const std::string fields = statFieldsAfterTheName(pid);
    return fields.empty() ? 'Z' : fields[0];
}

// The CPU time, user and system, that the process has taken (fields 14 and 15 of /proc/<pid>/stat).
inline std::chrono::milliseconds cpuTimeOf(pid_t pid) {
    std::istringstream fields(statFieldsAfterTheName(pid));
    std::string skipped;
    for (int field = 3; field < 14; ++field) fields >> skipped;
    unsigned long long user = 0, system = 0;
    fields >> user >> system;
    return std::chrono::milliseconds((user + system) * 1000 / static_cast<unsigned long long>(sysconf(_SC_CLK_TCK)));
}

inline bool hasEnded(pid_t pid) {
    const char state = stateLetter(pid);
    return state == 'Z' || state == 'X';
}

// /proc/<pid>/syscall begins with the number of the call the process is in ("running", or -1 outside calls),
// then the call's arguments.
inline ProcessState stateOf(pid_t pid, const CallLookedFor& lookedFor) {
    if (hasEnded(pid)) return ProcessState::Ended;
    std::ifstream words("/proc/" + std::to_string(pid) + "/syscall");
    SystemCall call;
    if (!(words >> call.number)) return hasEnded(pid) ? ProcessState::Ended : ProcessState::Untold;
    words >> call.firstArgument;
    return stateLetter(pid) == 'S' && lookedFor(call) ? ProcessState::SleepsInTheCall : ProcessState::Elsewhere;
}

// Polls the run until it sleeps in the call looked for, ends, or the timeout passes; its state then.
inline ProcessState stateOnceInTheCall(pid_t pid, const CallLookedFor& lookedFor, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const ProcessState state = stateOf(pid, lookedFor);
        if (state != ProcessState::Elsewhere || std::chrono::steady_clock::now() >= deadline) return state;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}
