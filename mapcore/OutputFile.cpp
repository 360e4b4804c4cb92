#include "mapcore/OutputFile.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <memory>

#include "mapcore/Failure.h"
#include "mapcore/FilesBeingWritten.h"
#include "mapcore/OpenFailure.h"

namespace {

void fail(const std::string& message, WriteFailure onFailure) {
    if (onFailure == WriteFailure::EndsRun) exitWithError(message);
    std::cout << message << std::endl;
}

// Holds back the signals that remove the files being written while a file is opened, cut and listed: in
// between, the file is either untouched or listed.
class InterruptsHeldBack {
public:
    InterruptsHeldBack() {
        sigset_t interrupts;
        sigemptyset(&interrupts);
        for (int signal : interruptSignals) sigaddset(&interrupts, signal);
        sigprocmask(SIG_BLOCK, &interrupts, &before_);
    }
    ~InterruptsHeldBack() { sigprocmask(SIG_SETMASK, &before_, nullptr); }
    InterruptsHeldBack(const InterruptsHeldBack&) = delete;
    InterruptsHeldBack& operator=(const InterruptsHeldBack&) = delete;

private:
    sigset_t before_;
};

// The size of path when it names, itself or through a link, a regular file that exists.
bool sizeOfExistingRegularFile(const std::string& path, off_t& size) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    size = status.st_size;
    return true;
}

// Opens an existing regular file for writing into out without truncating it, then cuts it to its first
// byte, which the first byte written replaces. Cutting it to nothing would cost dearly: ext4 writes a file
// cut to nothing back to disk as soon as it is closed (auto_da_alloc). False, out closed, when either step
// fails, for instance on a file that may be written but not read.
bool openInPlace(std::ofstream& out, const std::string& path, std::ios::openmode mode, off_t size) {
    if (!openUnlessOutOfMemory(out, path, mode | std::ios::in | std::ios::out)) return false;
    if (size > 1 && truncate(path.c_str(), 1) != 0) {
        out.close();
        return false;
    }
    return true;
}

// Closes out; a file rewritten in place that was given nothing still holds its first old byte, which is cut
// off then. No writer ends with a seek back to the start, so a stream there has written nothing.
bool closeWithoutOldByte(std::ofstream& out, const std::string& path, bool inPlace) {
    const bool oldByteStands = inPlace && out.tellp() == std::streampos(0);
    out.close();
    if (out.fail()) return false;
    return !oldByteStands || truncate(path.c_str(), 0) == 0;
}

}  // namespace

// Everything that needs memory comes before the file is touched, and the file is listed as being written
// only once it is open and cut: a failure before leaves it as it was, and one after removes it.
std::ofstream createOutputFile(const std::string& path, std::ios::openmode mode, const std::string& openFailureText,
                               WriteFailure onFailure) {
    auto file = std::make_unique<FileBeingWritten>(path);
    std::ofstream out;
    out.rdbuf()->pubsetbuf(file->buffer, FileBeingWritten::bufferBytes);
    {
        InterruptsHeldBack heldBack;
        off_t size = 0;
        file->inPlace = sizeOfExistingRegularFile(path, size) && openInPlace(out, path, mode, size);
        if (!out.is_open()) openUnlessOutOfMemory(out, path, mode | std::ios::out | std::ios::trunc);
        if (out.is_open()) listFileBeingWritten(std::move(file));
    }
    if (!out) fail(openFailureText + path, onFailure);
    return out;
}

// A failed write leaves the stream failed, so one look after the close covers the writes and the close.
// The file stays listed, with the stream's buffer, until it is closed and, if cut off, removed.
bool closeOutputFile(std::ofstream& out, const std::string& path, WriteFailure onFailure) {
    const FileBeingWritten* file = fileBeingWritten(path);
    const bool complete = closeWithoutOldByte(out, path, file != nullptr && file->inPlace);
    if (!complete) removeCutOffFile(path);
    unlistFileBeingWritten(path);
    if (!complete) fail("Can not write output file " + path, onFailure);
    return complete;
}
