#include "mapcore/output/NoticeOutput.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>

#include "mapcore/output/Interrupts.h"

namespace {

enum class Route {
    OwnDescriptor,       // a pipe, a FIFO or a terminal opened again, non-blocking
    Socket,              // sent to without waiting
    Direct,              // a regular file or a device
    PipeNotOpenedAgain,  // a pipe or a FIFO that could not be opened again
    OnlyWaiting,         // a terminal that could not be opened again
};

// Set as a run starts, before the signal handlers are installed, and only read after.
Route route = Route::PipeNotOpenedAgain;
int noticeDescriptor = STDOUT_FILENO;

bool isTheSameFile(const struct stat& one, const struct stat& other) {
    return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
}

// Opening the master side of a pseudo terminal again would make a new terminal.
bool isPseudoTerminalMaster(int descriptor) {
    unsigned int number = 0;
    return ioctl(descriptor, TIOCGPTN, &number) == 0;
}

// A descriptor of the notices' own on the file that standard output is, or -1.
int openedAgain(const struct stat& output) {
    if (isPseudoTerminalMaster(STDOUT_FILENO)) return -1;
    const int descriptor = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (descriptor < 0) return -1;
    struct stat opened {};
    if (fstat(descriptor, &opened) == 0 && isTheSameFile(opened, output)) return descriptor;
    close(descriptor);
    return -1;
}

// Whether the descriptor takes more within the timeout, or has an error that its next write reports.
bool hasRoomWithin(int descriptor, int timeoutMilliseconds) {
    pollfd out{descriptor, POLLOUT, 0};
    return poll(&out, 1, timeoutMilliseconds) == 1;
}

// A write that took nothing for now, with nothing lost, counts as 0.
ssize_t countOf(ssize_t written) {
    if (written > 0) return written;
    return written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

// Set once the kernel has refused a write that must not wait on standard output's pipe; async-signal-safe.
std::atomic<bool> noWaitRefused{false};
static_assert(std::atomic<bool>::is_always_lock_free);

bool refusesNoWait(int error) { return error == EOPNOTSUPP || error == EINVAL || error == ENOSYS; }

// A write that must not wait (RWF_NOWAIT) where the kernel offers it on a pipe. Where it refuses it, a write
// follows poll(2) finding room, and then waits if another writer took that room in between.
ssize_t writeToThePipeWithoutWaiting(const char* text, std::size_t length) {
    // A pipe with room takes PIPE_BUF bytes at once, whole.
    const std::size_t part = std::min<std::size_t>(length, PIPE_BUF);
    if (!noWaitRefused.load()) {
        iovec piece{const_cast<char*>(text), part};
        const ssize_t written = pwritev2(STDOUT_FILENO, &piece, 1, -1, RWF_NOWAIT);
        if (written >= 0 || !refusesNoWait(errno)) return countOf(written);
        noWaitRefused.store(true);
    }
    if (!hasRoomWithin(STDOUT_FILENO, 0)) return 0;
    return countOf(write(STDOUT_FILENO, text, part));
}

}  // namespace

void openNoticeOutput() {
    if (route == Route::OwnDescriptor) close(noticeDescriptor);
    route = Route::PipeNotOpenedAgain;
    noticeDescriptor = STDOUT_FILENO;
    noWaitRefused.store(false);
    struct stat output {};
    if (fstat(STDOUT_FILENO, &output) != 0) return;
    if (S_ISSOCK(output.st_mode)) {
        route = Route::Socket;
        return;
    }
    const bool terminal = isatty(STDOUT_FILENO) == 1;
    if (!terminal && !S_ISFIFO(output.st_mode)) {
        route = Route::Direct;
        return;
    }
    if (const int own = openedAgain(output); own >= 0) {
        route = Route::OwnDescriptor;
        noticeDescriptor = own;
        return;
    }
    route = terminal ? Route::OnlyWaiting : Route::PipeNotOpenedAgain;
}

ssize_t writeNoticeWithoutWaiting(const char* text, std::size_t length) {
    switch (route) {
    case Route::OwnDescriptor:
    case Route::Direct: return countOf(write(noticeDescriptor, text, length));
    case Route::Socket: return countOf(send(STDOUT_FILENO, text, length, MSG_DONTWAIT | MSG_NOSIGNAL));
    case Route::PipeNotOpenedAgain: return writeToThePipeWithoutWaiting(text, length);
    case Route::OnlyWaiting: return 0;
    }
    return 0;
}

bool noticeNeedsAWaitingWrite() { return route == Route::OnlyWaiting; }

void waitForNoticeRoom() {
    if (route != Route::Direct) hasRoomWithin(noticeDescriptor, -1);
}

ssize_t writeNoticeWaiting(const char* text, std::size_t length) {
    const BackgroundStopHeldBack stopHeldBack;
    return countOf(write(STDOUT_FILENO, text, length));
}
