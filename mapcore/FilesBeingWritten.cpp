#include "mapcore/FilesBeingWritten.h"

#include <limits.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <utility>

#include "mapcore/Interrupts.h"

namespace {

// Read by a signal handler that may interrupt any change, so every link is one atomic store.
std::atomic<FileBeingWritten*> firstListed{nullptr};

// Async-signal-safe, as is everything down to removeListedFiles.

// Standard output is never made non-blocking: its open file description is shared with the shell and the
// other processes of a pipeline. Poll tells instead whether it takes a piece now.
bool standardOutputTakesMore() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
}

// With mayWait false, the text goes out only as far as standard output takes it at once: a pipe that has
// room takes a piece of PIPE_BUF bytes without waiting.
void writeToStandardOutput(const char* text, bool mayWait) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        if (!mayWait && !standardOutputTakesMore()) return;
        const ssize_t written = write(STDOUT_FILENO, text, std::min<std::size_t>(left, PIPE_BUF));
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void tell(CutOffNotice notice, const std::string& path, bool mayWait) {
    if (notice == CutOffNotice::None) return;
    writeToStandardOutput(notice == CutOffNotice::Emptied ? "Emptied cut-off file " : "Can not remove cut-off file ",
                          mayWait);
    writeToStandardOutput(path.c_str(), mayWait);
    writeToStandardOutput("\n", mayWait);
}

bool isTheFile(const struct stat& status, const FileBeingWritten& file) {
    return S_ISREG(status.st_mode) && status.st_dev == file.device && status.st_ino == file.inode;
}

// Whether path leads, itself or through symbolic links, to the file opened.
bool pathReaches(const FileBeingWritten& file) {
    struct stat status {};
    return stat(file.path.c_str(), &status) == 0 && isTheFile(status, file);
}

using Emptying = bool (*)(const FileBeingWritten&);

bool emptyThroughDescriptor(const FileBeingWritten& file) { return ftruncate(file.descriptor, 0) == 0; }

// Not async-signal-safe, and never needed by the handler, which sees only open files.
bool emptyThroughPath(const FileBeingWritten& file) { return truncate(file.path.c_str(), 0) == 0; }

CutOffNotice removeOrEmpty(const FileBeingWritten& file, Emptying empty) {
    if (!file.regular) return CutOffNotice::None;
    struct stat named {};
    const bool pathIsTheFile = lstat(file.path.c_str(), &named) == 0 && isTheFile(named, file);
    if (pathIsTheFile && named.st_nlink == 1 && unlink(file.path.c_str()) == 0) return CutOffNotice::None;
    if (!pathIsTheFile && !pathReaches(file)) {
        // Renamed away, or replaced by another file: the path is not the run's to touch, and the file's own
        // names, if any are left, are unknown.
        if (file.descriptor >= 0) emptyThroughDescriptor(file);
        return CutOffNotice::None;
    }
    return empty(file) ? CutOffNotice::Emptied : CutOffNotice::Unremovable;
}

template <typename Action>
void forEachListedFile(Action action) {
    for (FileBeingWritten* file = firstListed.load(); file != nullptr; file = file->next.load()) action(*file);
}

// The name of a file that stays is written past the stream, so what the stream holds goes first.
void flushStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
}

void removeHeldBack(FileBeingWritten& file, Emptying empty) {
    flushStandardOutput();
    CutOffNotice notice = CutOffNotice::None;
    {
        const InterruptsHeldBack heldBack;
        if (!file.claimed.exchange(true)) notice = removeOrEmpty(file, empty);
    }
    tell(notice, file.path, true);
}

}  // namespace

void listFileBeingWritten(FileBeingWritten& file) {
    file.next.store(firstListed.load());
    firstListed.store(&file);
}

void unlistFileBeingWritten(FileBeingWritten& file) {
    std::atomic<FileBeingWritten*>* link = &firstListed;
    for (FileBeingWritten* listed = link->load(); listed != nullptr; listed = link->load()) {
        if (listed == &file) {
            link->store(file.next.load());
            return;
        }
        link = &listed->next;
    }
}

void removeCutOffFile(FileBeingWritten& file) { removeHeldBack(file, emptyThroughDescriptor); }

void removeClosedCutOffFile(FileBeingWritten& file) { removeHeldBack(file, emptyThroughPath); }

void removeFilesBeingWritten() {
    flushStandardOutput();
    {
        const InterruptsHeldBack heldBack;
        forEachListedFile([](FileBeingWritten& file) {
            if (!file.claimed.exchange(true)) file.notice = removeOrEmpty(file, emptyThroughDescriptor);
        });
    }
    forEachListedFile(
        [](FileBeingWritten& file) { tell(std::exchange(file.notice, CutOffNotice::None), file.path, true); });
}

void removeFilesBeingWrittenOnSignal() {
    forEachListedFile([](FileBeingWritten& file) {
        if (!file.claimed.exchange(true)) tell(removeOrEmpty(file, emptyThroughDescriptor), file.path, false);
    });
}
