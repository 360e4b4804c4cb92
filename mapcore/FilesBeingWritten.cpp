#include "mapcore/FilesBeingWritten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>

namespace {

// Read by a signal handler that may interrupt any change, so every link is one atomic store.
std::atomic<FileBeingWritten*> firstListed{nullptr};

void writeToStandardOutput(const char* text) {
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = write(STDOUT_FILENO, text, left);
        if (written <= 0) return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

// Async-signal-safe.
void removeRegularFile(const char* path) {
    struct stat status {};
    if (lstat(path, &status) != 0 || !S_ISREG(status.st_mode) || unlink(path) == 0) return;
    writeToStandardOutput("Can not remove cut-off file ");
    writeToStandardOutput(path);
    writeToStandardOutput("\n");
}

// Each file is removed once; it stays listed, with the buffer of a stream that may still be open on it.
void removeListedFiles() {
    for (FileBeingWritten* file = firstListed.load(); file != nullptr; file = file->next.load())
        if (!file->removed.exchange(true)) removeRegularFile(file->path.c_str());
}

// The name of a file that stays is written past the stream, so what the stream holds goes first.
void flushStandardOutput() {
    std::cout.flush();
    std::fflush(stdout);
}

}  // namespace

void listFileBeingWritten(std::unique_ptr<FileBeingWritten> file) {
    file->next.store(firstListed.load());
    firstListed.store(file.release());
}

FileBeingWritten* fileBeingWritten(const std::string& path) {
    for (FileBeingWritten* file = firstListed.load(); file != nullptr; file = file->next.load())
        if (file->path == path) return file;
    return nullptr;
}

void unlistFileBeingWritten(const std::string& path) {
    std::atomic<FileBeingWritten*>* link = &firstListed;
    for (FileBeingWritten* file = link->load(); file != nullptr; file = link->load()) {
        if (file->path == path) {
            link->store(file->next.load());
            delete file;
            return;
        }
        link = &file->next;
    }
}

void removeCutOffFile(const std::string& path) {
    flushStandardOutput();
    removeRegularFile(path.c_str());
}

void removeFilesBeingWritten() {
    flushStandardOutput();
    removeListedFiles();
}

void removeFilesBeingWrittenOnSignal() { removeListedFiles(); }
