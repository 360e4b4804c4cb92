#pragma once

// Every kind of standard output a run may be given (a regular file, a file opened for appending, a pipe, a
// FIFO, a pseudo terminal, the master side of one, a Unix stream socket, /dev/null), with the test's own side
// of it: filled until it takes no more while the run is stopped, or read as the run writes.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/TestMaps.h"

enum class OutputKind { RegularFile, AppendedFile, Pipe, Fifo, Terminal, TerminalMaster, UnixSocket, DevNull };

inline const char* nameOf(OutputKind kind) {
    switch (kind) {
    case OutputKind::RegularFile: return "RegularFile";
    case OutputKind::AppendedFile: return "AppendedFile";
    case OutputKind::Pipe: return "Pipe";
    case OutputKind::Fifo: return "Fifo";
    case OutputKind::Terminal: return "Terminal";
    case OutputKind::TerminalMaster: return "TerminalMaster";
    case OutputKind::UnixSocket: return "UnixSocket";
    case OutputKind::DevNull: return "DevNull";
    }
    return "?";
}

inline void PrintTo(OutputKind kind, std::ostream* out) { *out << nameOf(kind); }

inline constexpr OutputKind everyOutputKind[] = {
    OutputKind::RegularFile, OutputKind::AppendedFile,   OutputKind::Pipe,       OutputKind::Fifo,
    OutputKind::Terminal,    OutputKind::TerminalMaster, OutputKind::UnixSocket, OutputKind::DevNull};

// A run's standard output and the test's side of it. The descriptors are the test's, closed with it; the run
// gets a copy of forTheRun().
class RunOutput {
public:
    virtual ~RunOutput() {
        for (int descriptor : descriptors_) close(descriptor);
    }
    RunOutput(const RunOutput&) = delete;
    RunOutput& operator=(const RunOutput&) = delete;

    int forTheRun() const { return forTheRun_; }

    // Writes filler until standard output takes no more, only while no run writes to it; a file and /dev/null
    // are never full.
    virtual void fill() {}

    // What the run writes, read as it comes until ended() holds or the timeout passes, then all that is left;
    // nothing for /dev/null, which keeps nothing.
    virtual std::optional<std::string> readUntil(const std::function<bool()>& ended,
                                                 std::chrono::milliseconds timeout) = 0;

protected:
    explicit RunOutput(std::vector<int> descriptors) : descriptors_(std::move(descriptors)) {
        for (int descriptor : descriptors_) {
            if (descriptor < 0) throw std::runtime_error("cannot make a standard output for a run");
            fcntl(descriptor, F_SETFD, FD_CLOEXEC);
        }
        forTheRun_ = descriptors_.front();
    }

    static void waitUntil(const std::function<bool()>& ended, std::chrono::milliseconds timeout) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (!ended() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }

    const std::vector<int>& descriptors() const { return descriptors_; }

private:
    std::vector<int> descriptors_;
    int forTheRun_ = -1;
};

// A regular file, read once the run has ended.
class FileOutput : public RunOutput {
public:
    FileOutput(const std::string& path, int flags)
        : RunOutput({open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | flags, 0644)}), path_(path) {}

    std::optional<std::string> readUntil(const std::function<bool()>& ended,
                                         std::chrono::milliseconds timeout) override {
        waitUntil(ended, timeout);
        return readWholeFile(path_);
    }

private:
    std::string path_;
};

class NullOutput : public RunOutput {
public:
    NullOutput() : RunOutput({open("/dev/null", O_WRONLY)}) {}

    std::optional<std::string> readUntil(const std::function<bool()>& ended,
                                         std::chrono::milliseconds timeout) override {
        waitUntil(ended, timeout);
        return std::nullopt;
    }
};

// A stream the run writes at one end of and the test reads at the other, non-blocking; the test keeps the
// run's end open too, so that nothing the run wrote is lost as the run ends (a pseudo terminal whose last
// master descriptor closes hangs its slave up).
class StreamOutput : public RunOutput {
public:
    StreamOutput(int runsEnd, int readingEnd) : RunOutput({runsEnd, readingEnd}) {
        fcntl(readingEnd, F_SETFL, fcntl(readingEnd, F_GETFL) | O_NONBLOCK);
    }

    // Through the run's own open file description, made non-blocking only while the run is stopped, until
    // poll finds no room for a while: a pseudo terminal's room comes back in chunks as its line discipline
    // takes in what waits.
    void fill() override {
        const int end = forTheRun();
        const int flags = fcntl(end, F_GETFL);
        fcntl(end, F_SETFL, flags | O_NONBLOCK);
        const std::string filler(1 << 16, '.');
        for (pollfd out{end, POLLOUT, 0}; poll(&out, 1, 50) == 1; out.revents = 0)
            while (write(end, filler.data(), filler.size()) > 0) {
            }
        fcntl(end, F_SETFL, flags);
    }

    std::optional<std::string> readUntil(const std::function<bool()>& ended,
                                         std::chrono::milliseconds timeout) override {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        std::string text;
        for (;;) {
            // Decided before the reads, so that all the run wrote before it ended is read.
            const bool over = ended() || std::chrono::steady_clock::now() >= deadline;
            pollfd in{descriptors()[1], POLLIN, 0};
            while (poll(&in, 1, over ? 0 : 2) == 1 && readSome(text)) {
            }
            if (over) return text;
        }
    }

private:
    bool readSome(std::string& text) {
        char buffer[1 << 16];
        const ssize_t n = read(descriptors()[1], buffer, sizeof buffer);
        if (n > 0) text.append(buffer, static_cast<std::size_t>(n));
        return n > 0;
    }
};

namespace run_output_detail {

struct Ends {
    int run, reading;
};

inline Ends pipeEnds() {
    int ends[2] = {-1, -1};
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("cannot make a pipe");
    return {ends[1], ends[0]};
}

inline Ends fifoEnds(const std::string& path) {
    if (mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make the FIFO " + path);
    const int reading = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    return {open(path.c_str(), O_WRONLY | O_CLOEXEC), reading};
}

// In raw mode, so that what is written arrives as it is (no \r added, nothing echoed).
inline Ends terminalEnds(bool runWritesTheMaster) {
    termios raw{};
    cfmakeraw(&raw);
    int master = -1, slave = -1;
    if (openpty(&master, &slave, nullptr, &raw, nullptr) != 0) throw std::runtime_error("cannot open a pseudo terminal");
    return runWritesTheMaster ? Ends{master, slave} : Ends{slave, master};
}

inline Ends socketEnds() {
    int ends[2] = {-1, -1};
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        throw std::runtime_error("cannot make a socket pair");
    return {ends[0], ends[1]};
}

inline std::unique_ptr<RunOutput> streamOf(Ends ends) { return std::make_unique<StreamOutput>(ends.run, ends.reading); }

}  // namespace run_output_detail

// A fresh standard output of the kind; a file or a FIFO is made in folder.
inline std::unique_ptr<RunOutput> makeRunOutput(OutputKind kind, const std::string& folder) {
    namespace detail = run_output_detail;
    switch (kind) {
    case OutputKind::RegularFile: return std::make_unique<FileOutput>(folder + "/stdout", 0);
    case OutputKind::AppendedFile: return std::make_unique<FileOutput>(folder + "/stdout", O_APPEND);
    case OutputKind::Pipe: return detail::streamOf(detail::pipeEnds());
    case OutputKind::Fifo: return detail::streamOf(detail::fifoEnds(folder + "/stdout"));
    case OutputKind::Terminal: return detail::streamOf(detail::terminalEnds(false));
    case OutputKind::TerminalMaster: return detail::streamOf(detail::terminalEnds(true));
    case OutputKind::UnixSocket: return detail::streamOf(detail::socketEnds());
    case OutputKind::DevNull: return std::make_unique<NullOutput>();
    }
    throw std::logic_error("no such kind of standard output");
}
