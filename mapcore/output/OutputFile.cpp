#include "mapcore/output/OutputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <iostream>
#include <new>

#include "mapcore/output/Failure.h"
#include "mapcore/output/Interrupts.h"

namespace {

void fail(const std::string& message, WriteFailure onFailure) {
    if (onFailure == WriteFailure::EndsRun) exitWithError(message);
    std::cout << message << std::endl;
}

// The descriptor, or -1 with errno set. The kernel's lack of memory is the run's: it throws, as the
// allocations of the run do.
int openForWriting(const std::string& path, int flags) {
    int descriptor = -1;
    do descriptor = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666);
    while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0 && errno == ENOMEM) throw std::bad_alloc();
    return descriptor;
}

// An open that would have to wait: for a reader of a FIFO, or for another process to give up its lease on
// the file (Samba's oplocks, an NFS server's delegations).
bool wouldWait(int error) { return error == ENXIO || error == EAGAIN; }

// Writes wait for room, as a reader of a pipe expects, whatever the first open asked.
void writeBlocking(int descriptor) {
    const int flags = fcntl(descriptor, F_GETFL);
    if (flags >= 0) fcntl(descriptor, F_SETFL, flags & ~O_NONBLOCK);
}

}  // namespace

OutputFile::OutputFile(std::string path, std::string_view openFailureText, WriteFailure onFailure)
    : record_(std::move(path)), stream_(&buffer_), onFailure_(onFailure) {
    open();
    if (isOpen()) return;
    stream_.setstate(std::ios::badbit);
    fail(std::string(openFailureText) + record_.path, onFailure_);
}

// The open, the cut and the listing are one step for a signal, so that a file is either untouched or listed.
// An open that would wait is made again outside that step, where an interrupt ends the wait; it creates
// nothing, and a FIFO is not cut.
void OutputFile::open() {
    {
        const InterruptsHeldBack heldBack;
        const int descriptor = openForWriting(record_.path, O_CREAT | O_NONBLOCK);
        if (descriptor >= 0) {
            cutAndList(descriptor);
            return;
        }
        if (!wouldWait(errno)) return;
    }
    const int descriptor = openForWriting(record_.path, 0);
    if (descriptor < 0) return;
    const InterruptsHeldBack heldBack;
    cutAndList(descriptor);
}

// An existing file is cut to its first byte, which the first byte written replaces. Cutting it to nothing
// would cost dearly: ext4 writes a file cut to nothing back to disk as soon as it is closed (auto_da_alloc).
void OutputFile::cutAndList(int descriptor) {
    struct stat status {};
    if (fstat(descriptor, &status) != 0 ||
        (S_ISREG(status.st_mode) && status.st_size > 1 && ftruncate(descriptor, 1) != 0)) {
        ::close(descriptor);
        return;
    }
    record_.regular = S_ISREG(status.st_mode);
    record_.inPlace = record_.regular && status.st_size > 0;
    record_.device = status.st_dev;
    record_.inode = status.st_ino;
    writeBlocking(descriptor);
    record_.descriptor = descriptor;
    buffer_.attach(descriptor);
    listFileBeingWritten(record_);
}

OutputFile::~OutputFile() {
    if (!isOpen()) return;
    removeCutOffFile(record_);
    unlistFileBeingWritten(record_);
    ::close(record_.descriptor);
}

// The file is unlisted before it is closed, once complete as far as the writes go, so that an interrupt in
// between leaves it; a failure of the close itself then removes it through its path.
bool OutputFile::close() {
    if (!isOpen()) return false;
    bool complete = !stream_.fail() && buffer_.flush();
    if (complete && record_.inPlace && !buffer_.wroteAnything()) complete = ftruncate(record_.descriptor, 0) == 0;
    if (!complete) removeCutOffFile(record_);
    unlistFileBeingWritten(record_);
    const int descriptor = record_.descriptor;
    record_.descriptor = -1;
    if (::close(descriptor) != 0 && complete) {
        complete = false;
        removeClosedCutOffFile(record_);
    }
    if (!complete) fail("Can not write output file " + record_.path, onFailure_);
    return complete;
}
