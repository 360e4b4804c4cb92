#include "mapcore/FilesBeingWritten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

#include "mapcore/Interrupts.h"

namespace {

// Read by a signal handler that may interrupt any change, so every link is one atomic store.
std::atomic<FileBeingWritten*> firstListed{nullptr};

// Async-signal-safe, as is everything down to removeListedFiles.
void writeToStandardOutput(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void sayAboutFile(const char* words, const std::string& path) {
    writeToStandardOutput(words);
    writeToStandardOutput(path.c_str());
    writeToStandardOutput("\n");
}

bool isTheFile(const struct stat& status, const FileBeingWritten& file) {
    return S_ISREG(status.st_mode) && status.st_dev == file.device && status.st_ino == file.inode;
}

// Whether path leads, itself or through symbolic links, to the file opened.
bool pathReaches(const FileBeingWritten& file) {
    struct stat status {};
    return stat(file.path.c_str(), &status) == 0 && isTheFile(status, file);
}

// An open file is emptied through its descriptor, whatever its names; a closed one through the path, which
// was just seen to reach it (never from a signal handler, which sees only open files).
bool empty(const FileBeingWritten& file) {
    if (file.descriptor >= 0) return ftruncate(file.descriptor, 0) == 0;
    return truncate(file.path.c_str(), 0) == 0;
}

void removeOrEmpty(const FileBeingWritten& file) {
    if (!file.regular) return;
    struct stat named {};
    const bool pathIsTheFile = lstat(file.path.c_str(), &named) == 0 && isTheFile(named, file);
    if (pathIsTheFile && named.st_nlink == 1 && unlink(file.path.c_str()) == 0) return;
    if (!pathIsTheFile && !pathReaches(file)) {
        // Renamed away, or replaced by another file: the path is not the run's to touch, and the file's own
        // names, if any are left, are unknown.
        if (file.descriptor >= 0) empty(file);
        return;
    }
    sayAboutFile(empty(file) ? "Emptied cut-off file " : "Can not remove cut-off file ", file.path);
}

void removeListedFiles() {
    for (FileBeingWritten* file = firstListed.load(); file != nullptr; file = file->next.load())
        if (!file->claimed.exchange(true)) removeOrEmpty(*file);
}

// The name of a file that stays is written past the stream, so what the stream holds goes first.
void flushStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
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

void removeCutOffFile(FileBeingWritten& file) {
    flushStandardOutput();
    const InterruptsHeldBack heldBack;
    if (!file.claimed.exchange(true)) removeOrEmpty(file);
}

void removeFilesBeingWritten() {
    flushStandardOutput();
    const InterruptsHeldBack heldBack;
    removeListedFiles();
}

void removeFilesBeingWrittenOnSignal() { removeListedFiles(); }
