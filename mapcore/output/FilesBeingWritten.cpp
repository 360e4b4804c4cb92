#include "mapcore/output/FilesBeingWritten.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

#include "mapcore/output/Interrupts.h"

namespace {

// Read by a signal handler that may interrupt any change, so every link is one atomic store.
std::atomic<FileBeingWritten*> firstListed{nullptr};

// Async-signal-safe, as is everything down to removeListedFiles.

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

// Not async-signal-safe, and never needed by the handler, which removes only open files: a closed one is
// listed only once it is claimed.
bool emptyThroughPath(const FileBeingWritten& file) { return truncate(file.path.c_str(), 0) == 0; }

// Removes or empties the file and, for a file that stays, makes up the notice that names it.
void removeOrEmpty(FileBeingWritten& file, Emptying empty) {
    if (!file.regular) return;
    struct stat named {};
    const bool pathIsTheFile = lstat(file.path.c_str(), &named) == 0 && isTheFile(named, file);
    if (pathIsTheFile && named.st_nlink == 1 && unlink(file.path.c_str()) == 0) return;
    if (!pathIsTheFile && !pathReaches(file)) {
        // Renamed away, or replaced by another file: the path is not the run's to touch, and the file's own
        // names, if any are left, are unknown.
        if (file.descriptor >= 0) emptyThroughDescriptor(file);
        return;
    }
    file.notice.compose(empty(file) ? CutOffNotice::Outcome::Emptied : CutOffNotice::Outcome::NotRemoved);
}

template <typename Action>
void forEachListedFile(Action action) {
    for (FileBeingWritten* file = firstListed.load(); file != nullptr; file = file->next.load()) action(*file);
}

void claimAndRemove(FileBeingWritten& file, Emptying empty) {
    if (!file.claimed.exchange(true)) removeOrEmpty(file, empty);
}

// Removes every listed file that no removal has claimed.
void removeListedFiles() {
    forEachListedFile([](FileBeingWritten& file) { claimAndRemove(file, emptyThroughDescriptor); });
}

// Writes what the notices of the listed files have not yet written, as far as standard output takes it at
// once; they go out in the order of the files, so once one waits, those after it wait too.
void writeListedNoticesWhatGoesNow() {
    bool allOut = true;
    forEachListedFile([&allOut](FileBeingWritten& file) { allOut = allOut && file.notice.writeWhatGoesNow(); });
}

// The name of a file that stays is written past the stream, so what the stream holds goes first. The flush may
// wait for a reader of standard output, which is why the files are removed before it: an interrupt ends the
// wait, and its handler writes the notices.
void flushConsoleText() {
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
    {
        const InterruptsHeldBack heldBack;
        claimAndRemove(file, emptyThroughDescriptor);
    }
    flushConsoleText();
    file.notice.writeToTheEnd();
}

// Listed again once claimed, until its notice is out, so that the handler writes the rest of the notice and
// never removes the file a second time.
void removeClosedCutOffFile(FileBeingWritten& file) {
    {
        const InterruptsHeldBack heldBack;
        claimAndRemove(file, emptyThroughPath);
        listFileBeingWritten(file);
    }
    flushConsoleText();
    file.notice.writeToTheEnd();
    unlistFileBeingWritten(file);
}

void removeFilesBeingWritten() {
    {
        const InterruptsHeldBack heldBack;
        removeListedFiles();
    }
    flushConsoleText();
    forEachListedFile([](FileBeingWritten& file) { file.notice.writeToTheEnd(); });
}

void removeFilesBeingWrittenOnSignal() {
    removeListedFiles();
    writeListedNoticesWhatGoesNow();
}
