// A library preloaded into a program run (LD_PRELOAD) that counts, from the start of main on, the program's
// allocations, its write calls, its opens and cuts of the files under one folder and its closes of the files
// it opened there for writing, and at a chosen count fails an allocation, a write or such a close or raises
// a signal, so that a test can try every one of them in turn. It also notes where the files under the folder
// are opened and closed, counted in allocations, and at exit writes what it counted to a report file.
//
// It is steered by three environment variables, read once as main starts:
//   SWEEP_SHIM_PLAN    "ACTION K SIGNAL SECOND", ACTION one of
//                        none  nothing fails
//                        once  allocation K fails
//                        stay  allocation K and every later one fail
//                        sigA  SIGNAL is raised at allocation K
//                        sigW  SIGNAL is raised at write call K
//                        sigR  as sigW, and SECOND is raised at the first removal call after it (the handler's
//                              removal of the files being written, when SIGNAL has a handler)
//                        sigO  SIGNAL is raised right after open-or-cut call K returns: an open, open64 or
//                              openat of a path under the folder, or an ftruncate, ftruncate64, truncate or
//                              truncate64 of a file under it
//                        sigC  SIGNAL is raised right after close call K returns, counting only the closes of
//                              descriptors opened for writing on a path under the folder
//                        eioC  close call K, counted as for sigC, closes the descriptor and then fails with EIO,
//                              as a close that reports a write-back error does
//                        full  write call K fails with ENOSPC, writing nothing
//                        fulR  as full, and SIGNAL is raised at the first removal call after it
//                        fulN  as full, and SIGNAL is raised right after the first later write call that
//                              returns having written a byte
//                        fulE  as full, and the first later emptying call fails with EIO, emptying nothing
//                        eioE  as eioC, and the first later emptying call fails with EIO, emptying nothing
//                      a removal call being an unlink, unlinkat, ftruncate, ftruncate64, truncate or truncate64
//                      call, the signal raised before that call runs, and an emptying call one of the cuts among
//                      them to length 0. K has 9 digits, SIGNAL and SECOND 2 each (SECOND "00" where unused), so
//                      that every plan is as long.
//   SWEEP_SHIM_REPORT  the file the counts are written to at exit, and for sigC before the signal too
//   SWEEP_SHIM_WATCH   the folder whose files' openings are noted
//   SWEEP_SHIM_ROOM_TAKER  where set, the number of a non-blocking descriptor, inherited by the run, on the pipe
//                      that is the run's standard output: each poll(2) of the run that finds room on descriptor
//                      1 is followed by filler written through it until the pipe takes no more, as another
//                      writer of the pipe that takes the room between the poll and the write that follows it
// Nothing here allocates once main has started: the program's allocation sequence must be the same with the
// library as without.
#undef _FORTIFY_SOURCE

#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstring>

#include "tests/sweep/ShimPlan.h"

extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* pointer, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
}

namespace {

ShimPlan plan;
std::atomic<bool> counting{false};
std::atomic<unsigned long> allocations{0};
std::atomic<unsigned long> writes{0};
std::atomic<unsigned long> opensAndCuts{0};
std::atomic<unsigned long> outputCloses{0};
std::atomic<int> raisedSignal{0};
std::atomic<int> signalAtNextRemoval{0};  // 0: none
std::atomic<int> signalAfterNextWrite{0};  // 0: none
std::atomic<bool> nextEmptyingFails{false};
int roomTaker = -1;

constexpr std::size_t pathCapacity = PATH_MAX;  // a path as long as the system takes
char reportPath[pathCapacity];
char watchedFolder[pathCapacity];
std::size_t watchedLength = 0;

// One opening of a file under the watched folder, counted in allocations made before it.
struct Opening {
    unsigned long openedAt;
    unsigned long closedAt;  // 0 while open
    bool forWriting;
    int fd;              // -1 for a stream
    const void* stream;  // nullptr for a descriptor
    char path[pathCapacity];
};

constexpr std::size_t openingCapacity = 2048;
Opening openings[openingCapacity];
std::atomic<std::size_t> openingCount{0};

// The write call made to fail: its descriptor, and the opening it wrote to, when it was one of those noted.
struct FailedWrite {
    int fd = -1;
    const Opening* opening = nullptr;
};
FailedWrite failedWrite;

// The opening whose close was followed by the planned signal.
const Opening* closedBeforeSignal = nullptr;

// The opening whose close was made to fail.
const Opening* failedClose = nullptr;

unsigned long digitsValue(const char* text, std::size_t length) {
    unsigned long value = 0;
    for (std::size_t i = 0; i < length && text[i] >= '0' && text[i] <= '9'; ++i) value = value * 10 + (text[i] - '0');
    return value;
}

void copyBounded(char* target, const char* source) {
    std::size_t i = 0;
    for (; source[i] != '\0' && i + 1 < pathCapacity; ++i) target[i] = source[i];
    target[i] = '\0';
}

void readSettings() {
    if (const char* text = getenv("SWEEP_SHIM_PLAN"); text != nullptr && std::strlen(text) >= 20) {
        for (const ShimActionWord& word : shimActionWords)
            if (std::strncmp(text, word.word, 4) == 0) plan.action = word.action;
        plan.at = digitsValue(text + 5, 9);
        plan.signal = static_cast<int>(digitsValue(text + 15, 2));
        plan.secondSignal = static_cast<int>(digitsValue(text + 18, 2));
    }
    if (const char* text = getenv("SWEEP_SHIM_REPORT")) copyBounded(reportPath, text);
    if (const char* text = getenv("SWEEP_SHIM_WATCH")) {
        copyBounded(watchedFolder, text);
        watchedLength = std::strlen(watchedFolder);
    }
    if (const char* text = getenv("SWEEP_SHIM_ROOM_TAKER")) roomTaker = static_cast<int>(digitsValue(text, 9));
}

// Noted for the report, which a run that the signal does not end writes.
void raiseSignal(int signal) {
    raisedSignal.store(signal);
    raise(signal);
}

// Counts one allocation; true when it is to fail.
bool allocationFails() {
    if (!counting.load(std::memory_order_relaxed)) return false;
    const unsigned long index = allocations.fetch_add(1, std::memory_order_relaxed) + 1;
    switch (plan.action) {
    case ShimAction::FailOnce: return index == plan.at;
    case ShimAction::FailFromThereOn: return index >= plan.at;
    case ShimAction::SignalAtAllocation:
        if (index == plan.at) raiseSignal(plan.signal);
        return false;
    default: return false;
    }
}

// The noted opening of a descriptor that fd is open on, or null.
const Opening* openingOf(int fd) {
    const std::size_t count = openingCount.load(std::memory_order_relaxed);
    for (std::size_t i = count < openingCapacity ? count : openingCapacity; i-- > 0;)
        if (openings[i].closedAt == 0 && openings[i].fd == fd) return &openings[i];
    return nullptr;
}

// Counts one write call to fd; true when it is to fail.
bool writeFails(int fd) {
    if (!counting.load(std::memory_order_relaxed)) return false;
    const unsigned long index = writes.fetch_add(1, std::memory_order_relaxed) + 1;
    if (index != plan.at) return false;
    switch (plan.action) {
    case ShimAction::SignalAtWriteThenSecondAtRemoval: signalAtNextRemoval.store(plan.secondSignal); [[fallthrough]];
    case ShimAction::SignalAtWrite: raiseSignal(plan.signal); return false;
    case ShimAction::WriteFailsThenEmptyingFails: nextEmptyingFails.store(true); [[fallthrough]];
    case ShimAction::WriteFails: failedWrite = {fd, openingOf(fd)}; return true;
    case ShimAction::WriteFailsThenSignalAtRemoval:
        signalAtNextRemoval.store(plan.signal);
        failedWrite = {fd, openingOf(fd)};
        return true;
    case ShimAction::WriteFailsThenSignalAfterNextWrite:
        signalAfterNextWrite.store(plan.signal);
        failedWrite = {fd, openingOf(fd)};
        return true;
    default: return false;
    }
}

// Called as a write call returns what it wrote, before the caller sees it.
long afterWrite(long written) {
    if (written > 0 && counting.load(std::memory_order_relaxed))
        if (const int signal = signalAfterNextWrite.exchange(0); signal != 0) raiseSignal(signal);
    return written;
}

// Counts one open of a path under the watched folder or one cut of a file there, once the call has returned.
void countOpenOrCut() {
    const unsigned long index = opensAndCuts.fetch_add(1, std::memory_order_relaxed) + 1;
    if (plan.action == ShimAction::SignalAfterOpenOrCut && index == plan.at) raiseSignal(plan.signal);
}

// Called as an unlink or a cut starts, before it runs.
void beforeRemoval() {
    if (!counting.load(std::memory_order_relaxed)) return;
    if (const int signal = signalAtNextRemoval.exchange(0); signal != 0) raiseSignal(signal);
}

// Called as a cut to length starts, after beforeRemoval; true when it is to fail.
bool emptyingFails(long length) {
    return length == 0 && counting.load(std::memory_order_relaxed) && nextEmptyingFails.exchange(false);
}

// After a poll that returned: fills standard output's pipe through the room taker when the poll found room there.
void takeTheRoomFound(const pollfd* descriptors, nfds_t count) {
    if (roomTaker < 0 || !counting.load(std::memory_order_relaxed)) return;
    static constexpr char filler[PIPE_BUF] = {};
    for (nfds_t i = 0; i < count; ++i)
        if (descriptors[i].fd == STDOUT_FILENO && (descriptors[i].revents & POLLOUT) != 0)
            while (syscall(SYS_write, roomTaker, filler, sizeof filler) > 0) {
            }
}

bool watched(const char* path) {
    return counting.load(std::memory_order_relaxed) && watchedLength > 0 && path != nullptr &&
           std::strncmp(path, watchedFolder, watchedLength) == 0;
}

void noteOpening(const char* path, bool forWriting, int fd, const void* stream) {
    const std::size_t slot = openingCount.fetch_add(1, std::memory_order_relaxed);
    if (slot >= openingCapacity) return;
    Opening& opening = openings[slot];
    opening.openedAt = allocations.load(std::memory_order_relaxed);
    opening.closedAt = 0;
    opening.forWriting = forWriting;
    opening.fd = fd;
    opening.stream = stream;
    copyBounded(opening.path, path);
}

// The noted opening that the close ends, or null.
const Opening* noteClosing(int fd, const void* stream) {
    const std::size_t count = openingCount.load(std::memory_order_relaxed);
    for (std::size_t i = count < openingCapacity ? count : openingCapacity; i-- > 0;) {
        Opening& opening = openings[i];
        if (opening.closedAt == 0 && opening.fd == fd && opening.stream == stream) {
            opening.closedAt = allocations.load(std::memory_order_relaxed);
            return &opening;
        }
    }
    return nullptr;
}

bool modeWrites(const char* mode) { return mode[0] != 'r' || std::strchr(mode, '+') != nullptr; }
bool flagsWrite(int flags) { return (flags & O_ACCMODE) != O_RDONLY; }

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// The functions this library stands in front of. They are looked up before main, since dlsym allocates
// and an allocation it cannot make would leave nothing to call.
struct NextFunctions {
    FILE* (*fopen)(const char*, const char*);
    FILE* (*fopen64)(const char*, const char*);
    int (*fclose)(FILE*);
    int (*open)(const char*, int, ...);
    int (*open64)(const char*, int, ...);
    int (*openat)(int, const char*, int, ...);
    int (*close)(int);
    int (*ftruncate)(int, off_t);
    int (*ftruncate64)(int, off64_t);
    int (*truncate)(const char*, off_t);
    int (*truncate64)(const char*, off64_t);
    int (*unlink)(const char*);
    int (*unlinkat)(int, const char*, int);
    int (*poll)(pollfd*, nfds_t, int);
};

NextFunctions nextFunctions;

const NextFunctions& real() {
    if (nextFunctions.close == nullptr) {
        nextFunctions.fopen = next<FILE* (*)(const char*, const char*)>("fopen");
        nextFunctions.fopen64 = next<FILE* (*)(const char*, const char*)>("fopen64");
        nextFunctions.fclose = next<int (*)(FILE*)>("fclose");
        nextFunctions.open = next<int (*)(const char*, int, ...)>("open");
        nextFunctions.open64 = next<int (*)(const char*, int, ...)>("open64");
        nextFunctions.openat = next<int (*)(int, const char*, int, ...)>("openat");
        nextFunctions.ftruncate = next<int (*)(int, off_t)>("ftruncate");
        nextFunctions.ftruncate64 = next<int (*)(int, off64_t)>("ftruncate64");
        nextFunctions.truncate = next<int (*)(const char*, off_t)>("truncate");
        nextFunctions.truncate64 = next<int (*)(const char*, off64_t)>("truncate64");
        nextFunctions.unlink = next<int (*)(const char*)>("unlink");
        nextFunctions.unlinkat = next<int (*)(int, const char*, int)>("unlinkat");
        nextFunctions.poll = next<int (*)(pollfd*, nfds_t, int)>("poll");
        nextFunctions.close = next<int (*)(int)>("close");
    }
    return nextFunctions;
}

// The mode argument of open is there only when the flags create a file.
bool takesMode(int flags) { return (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE; }

// Report lines: "allocations N", "writes W", "opensAndCuts C", "outputCloses O"; "failedWrite FD PATH" when a
// write was made to fail, PATH "-" for a descriptor not among the noted openings; "raised SIGNAL" when a signal
// was raised; "closedBeforeSignal PATH" when a signal followed a close; "failedClose PATH" when a close was made
// to fail; then "open|read OPENED CLOSED PATH" for every noted opening.
class Report {
public:
    explicit Report(int fd) : fd_(fd) {}
    ~Report() { flush(); }
    Report& operator<<(const char* text) {
        while (*text != '\0') put(*text++);
        return *this;
    }
    Report& operator<<(unsigned long value) {
        char digits[24];
        int n = 0;
        do {
            digits[n++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0);
        while (n > 0) put(digits[--n]);
        return *this;
    }

private:
    void put(char c) {
        if (used_ == sizeof buffer_) flush();
        buffer_[used_++] = c;
    }
    void flush() {
        for (std::size_t done = 0; done < used_;) {
            const long n = syscall(SYS_write, fd_, buffer_ + done, used_ - done);
            if (n <= 0) break;
            done += static_cast<std::size_t>(n);
        }
        used_ = 0;
    }
    int fd_;
    char buffer_[4096];
    std::size_t used_ = 0;
};

void writeReport() {
    if (reportPath[0] == '\0') return;
    const int fd =
        static_cast<int>(syscall(SYS_openat, AT_FDCWD, reportPath, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (fd < 0) return;
    {
        Report report(fd);
        report << "allocations " << allocations.load() << "\nwrites " << writes.load() << "\nopensAndCuts "
               << opensAndCuts.load() << "\noutputCloses " << outputCloses.load() << "\n";
        if (failedWrite.fd >= 0)
            report << "failedWrite " << static_cast<unsigned long>(failedWrite.fd) << " "
                   << (failedWrite.opening != nullptr ? failedWrite.opening->path : "-") << "\n";
        if (raisedSignal.load() != 0) report << "raised " << static_cast<unsigned long>(raisedSignal.load()) << "\n";
        if (closedBeforeSignal != nullptr) report << "closedBeforeSignal " << closedBeforeSignal->path << "\n";
        if (failedClose != nullptr) report << "failedClose " << failedClose->path << "\n";
        const std::size_t count = openingCount.load();
        for (std::size_t i = 0; i < count && i < openingCapacity; ++i) {
            const Opening& opening = openings[i];
            report << (opening.forWriting ? "open " : "read ") << opening.openedAt << " "
                   << (opening.closedAt != 0 ? opening.closedAt : allocations.load()) << " " << opening.path << "\n";
        }
    }
    syscall(SYS_close, fd);
}

__attribute__((destructor)) void writeReportAtExit() {
    counting.store(false);
    writeReport();
}

// Counts one close of a descriptor noted as opened for writing, once the call has returned; true when the
// close is to fail.
bool countOutputClose(const Opening& closed) {
    if (!counting.load(std::memory_order_relaxed)) return false;
    const unsigned long index = outputCloses.fetch_add(1, std::memory_order_relaxed) + 1;
    if (index != plan.at) return false;
    switch (plan.action) {
    case ShimAction::SignalAfterClose:
        closedBeforeSignal = &closed;
        writeReport();  // now, as the signal ends the run before the report at exit
        raiseSignal(plan.signal);
        return false;
    case ShimAction::CloseFailsThenEmptyingFails: nextEmptyingFails.store(true); [[fallthrough]];
    case ShimAction::CloseFails: failedClose = &closed; return true;
    default: return false;
    }
}

using MainFunction = int (*)(int, char**, char**);
MainFunction programMain = nullptr;

int countingMain(int argc, char** argv, char** environment) {
    readSettings();
    allocations.store(0);
    writes.store(0);
    opensAndCuts.store(0);
    counting.store(true);
    return programMain(argc, argv, environment);
}

}  // namespace

extern "C" {

// The program's main is wrapped so that counting starts with it: what the loader and the static
// initialisers allocate before is the same in every run and is not the program's to handle.
int __libc_start_main(MainFunction main, int argc, char** argv, void (*init)(), void (*fini)(), void (*rtldFini)(),
                      void* stackEnd) {
    using StartFunction = int (*)(MainFunction, int, char**, void (*)(), void (*)(), void (*)(), void*);
    const StartFunction start = next<StartFunction>("__libc_start_main");
    programMain = main;
    real();
    return start(countingMain, argc, argv, init, fini, rtldFini, stackEnd);
}

void* malloc(size_t size) noexcept {
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_calloc(count, size);
}

// A realloc to size 0 frees and allocates nothing, so it is not counted.
void* realloc(void* pointer, size_t size) noexcept {
    if ((pointer == nullptr || size != 0) && allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, size);
}

void* memalign(size_t alignment, size_t size) noexcept {
    if (allocationFails()) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept { return memalign(alignment, size); }

int posix_memalign(void** result, size_t alignment, size_t size) noexcept {
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    const int saved = errno;
    void* block = memalign(alignment, size);
    errno = saved;
    if (block == nullptr) return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(size_t size) noexcept { return memalign(static_cast<size_t>(sysconf(_SC_PAGESIZE)), size); }

void* pvalloc(size_t size) noexcept {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return memalign(page, (size + page - 1) / page * page);
}

ssize_t write(int fd, const void* buffer, size_t length) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return afterWrite(syscall(SYS_write, fd, buffer, length));
}

ssize_t writev(int fd, const struct iovec* vector, int count) {
    if (writeFails(fd)) {
        errno = ENOSPC;
        return -1;
    }
    return afterWrite(syscall(SYS_writev, fd, vector, count));
}

FILE* fopen(const char* path, const char* mode) {
    FILE* stream = real().fopen(path, mode);
    if (stream != nullptr && watched(path)) noteOpening(path, modeWrites(mode), -1, stream);
    return stream;
}

FILE* fopen64(const char* path, const char* mode) {
    FILE* stream = real().fopen64(path, mode);
    if (stream != nullptr && watched(path)) noteOpening(path, modeWrites(mode), -1, stream);
    return stream;
}

int fclose(FILE* stream) {
    noteClosing(-1, stream);
    return real().fclose(stream);
}

}  // extern "C"

namespace {

// The mode that follows the flags of an open that may create the file.
mode_t modeAfter(int flags, va_list arguments) { return takesMode(flags) ? va_arg(arguments, mode_t) : 0; }

int notedOpening(int fd, const char* path, int flags) {
    if (!watched(path)) return fd;
    if (fd >= 0) noteOpening(path, flagsWrite(flags), fd, nullptr);
    countOpenOrCut();
    return fd;
}

int failedWithEio() {
    errno = EIO;
    return -1;
}

// The result of a cut of fd, counted when fd is open on a file under the watched folder.
int notedCutOf(int fd, int result) {
    if (counting.load(std::memory_order_relaxed) && openingOf(fd) != nullptr) countOpenOrCut();
    return result;
}

int notedCutOf(const char* path, int result) {
    if (watched(path)) countOpenOrCut();
    return result;
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeAfter(flags, arguments);
    va_end(arguments);
    return notedOpening(real().open(path, flags, mode), path, flags);
}

int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeAfter(flags, arguments);
    va_end(arguments);
    return notedOpening(real().open64(path, flags, mode), path, flags);
}

int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeAfter(flags, arguments);
    va_end(arguments);
    return notedOpening(real().openat(folder, path, flags, mode), path, flags);
}

int close(int fd) {
    const Opening* closed = noteClosing(fd, nullptr);
    const int result = real().close(fd);
    if (closed != nullptr && closed->forWriting && countOutputClose(*closed)) {
        errno = EIO;  // the descriptor is gone all the same, as Linux leaves it whatever close reports
        return -1;
    }
    return result;
}

int ftruncate(int fd, off_t length) {
    beforeRemoval();
    return notedCutOf(fd, emptyingFails(length) ? failedWithEio() : real().ftruncate(fd, length));
}

int ftruncate64(int fd, off64_t length) {
    beforeRemoval();
    return notedCutOf(fd, emptyingFails(length) ? failedWithEio() : real().ftruncate64(fd, length));
}

int truncate(const char* path, off_t length) {
    beforeRemoval();
    return notedCutOf(path, emptyingFails(length) ? failedWithEio() : real().truncate(path, length));
}

int truncate64(const char* path, off64_t length) {
    beforeRemoval();
    return notedCutOf(path, emptyingFails(length) ? failedWithEio() : real().truncate64(path, length));
}

int poll(pollfd* descriptors, nfds_t count, int timeout) {
    const int ready = real().poll(descriptors, count, timeout);
    if (ready > 0) takeTheRoomFound(descriptors, count);
    return ready;
}

int unlink(const char* path) {
    beforeRemoval();
    return real().unlink(path);
}

int unlinkat(int folder, const char* path, int flags) {
    beforeRemoval();
    return real().unlinkat(folder, path, flags);
}

}  // extern "C"
