#pragma once

#include <sys/types.h>

#include <atomic>
#include <string>

#include "mapcore/output/CutOffNotice.h"

// The output files that a run has opened and cut and not yet closed. Removing them allocates nothing and
// is async-signal-safe, so that a memory failure, a failed write or an interrupt leaves no name of a file
// showing a cut-off text.

// The record of one output file, made with its path before the file is touched, so that listing it and
// removing it need no memory.
struct FileBeingWritten {
    explicit FileBeingWritten(std::string path) : path(std::move(path)), notice(this->path) {}

    const std::string path;
    int descriptor = -1;  // -1 once closed
    dev_t device = 0;     // with inode: the file opened, which path may no longer name
    ino_t inode = 0;
    bool regular = false;  // a FIFO or a device is never removed
    bool inPlace = false;  // an existing file rewritten: its first old byte stands until the first byte is written
    std::atomic<FileBeingWritten*> next{nullptr};
    std::atomic<bool> claimed{false};  // taken by the first removal, so that no file is removed twice
    CutOffNotice notice;  // the line that names the file once it is emptied, and how much of it is printed
};

// Lists the file; it must stay where it is until it is unlisted.
void listFileBeingWritten(FileBeingWritten& file);

void unlistFileBeingWritten(FileBeingWritten& file);

// Removes an open cut-off file unless it was claimed before: it is unlinked when the path names it and is its
// only name; one that must stay (other hard links, reached through a symbolic link, a folder that refuses the
// removal) is emptied through its descriptor and named on standard output after "Emptied cut-off file ", or
// after "Can not remove cut-off file " when even that fails. A path that no longer names the file opened is
// left alone. Interrupts are held back over the removal, so that one arriving meanwhile finds it done; only
// then is the console text the streams hold written, and the name after it, each waiting for standard output
// where an interrupt ends the wait, and its handler writes what it can of the name.
void removeCutOffFile(FileBeingWritten& file);

// The same for a file whose close failed, and so is no longer listed: it is emptied through its path, and
// listed again until its name is printed, so that an interrupt meanwhile still prints the rest.
void removeClosedCutOffFile(FileBeingWritten& file);

// Removes every listed file as removeCutOffFile does. The files stay listed.
void removeFilesBeingWritten();

// The same from a signal handler (async-signal-safe): standard output is not flushed, and a name is printed
// only as far as standard output takes it without waiting.
void removeFilesBeingWrittenOnSignal();
