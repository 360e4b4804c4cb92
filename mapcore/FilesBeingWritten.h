#pragma once

#include <atomic>
#include <csignal>
#include <ios>
#include <memory>
#include <string>

// The output files that a run has opened and cut and not yet closed. Removing them allocates nothing and
// is async-signal-safe, so that a memory failure or an interrupt leaves no cut-off file that looks complete.

// The signals that remove the files being written and end the run.
inline constexpr int interruptSignals[] = {SIGINT, SIGTERM, SIGHUP};

// A file about to be opened. Its path and its stream's write buffer are allocated with it, before the file
// is touched, so that neither opening it nor listing it afterwards needs memory.
struct FileBeingWritten {
    static constexpr std::streamsize bufferBytes = 8192;

    explicit FileBeingWritten(const std::string& path) : path(path) {}

    const std::string path;
    bool inPlace = false;  // an existing file rewritten: its first old byte stands until the first byte is written
    std::atomic<FileBeingWritten*> next{nullptr};
    std::atomic<bool> removed{false};
    char buffer[bufferBytes];
};

// Lists a file once it is open and cut; the list owns it until it is unlisted.
void listFileBeingWritten(std::unique_ptr<FileBeingWritten> file);

// The file last listed under path; null when none is.
FileBeingWritten* fileBeingWritten(const std::string& path);

// Takes the file last listed under path off the list and frees it.
void unlistFileBeingWritten(const std::string& path);

// Removes the regular file at path (a link is left as it is, and so is a path that no longer exists); one
// that cannot be removed is named on standard output after "Can not remove cut-off file ". Needs no memory.
void removeCutOffFile(const std::string& path);

// Removes every listed file that was not removed before, as removeCutOffFile does. The files stay listed
// until they are closed, so that the buffers of their streams stay valid.
void removeFilesBeingWritten();

// The same from a signal handler (async-signal-safe): standard output is not flushed.
void removeFilesBeingWrittenOnSignal();
