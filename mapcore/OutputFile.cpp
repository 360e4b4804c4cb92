#include "mapcore/OutputFile.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <iostream>
#include <system_error>
#include <vector>

#include "mapcore/Failure.h"

namespace {

namespace fs = std::filesystem;

struct FileBeingWritten {
    std::string path;
    bool inPlace;  // an existing file rewritten: its first old byte stands until the first byte is written
};

std::vector<FileBeingWritten>& filesBeingWritten() {
    static std::vector<FileBeingWritten> files;
    return files;
}

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return fs::symlink_status(path, ignored).type() == fs::file_type::regular;
}

// A link is written through, so that a link to a device or another folder keeps working as the user made it.
void removeRegularFile(const std::string& path) {
    std::error_code ignored;
    if (isRegularFile(path)) fs::remove(path, ignored);
}

void fail(const std::string& message, WriteFailure onFailure) {
    if (onFailure == WriteFailure::EndsRun) exitWithError(message);
    std::cout << message << std::endl;
}

// Whether path names, itself or through a link, a regular file that exists.
bool isExistingRegularFile(const std::string& path) {
    std::error_code ignored;
    return fs::is_regular_file(fs::status(path, ignored));
}

// Opens an existing regular file for writing into out without truncating it, then cuts it to its first
// byte, which the first byte written replaces. Cutting it to nothing would cost dearly: ext4 writes a file
// cut to nothing back to disk as soon as it is closed (auto_da_alloc). False, out closed, when either step
// fails, for instance on a file that may be written but not read.
bool openInPlace(std::ofstream& out, const std::string& path, std::ios::openmode mode) {
    out.open(path, mode | std::ios::in | std::ios::out);
    if (!out.is_open()) return false;
    std::error_code failed;
    const std::uintmax_t length = fs::file_size(path, failed);
    if (!failed && length > 1) fs::resize_file(path, 1, failed);
    if (failed) out.close();
    return !failed;
}

// Takes path off the files being written and tells whether it was opened in place.
bool forgetFileBeingWritten(const std::string& path) {
    std::vector<FileBeingWritten>& files = filesBeingWritten();
    const auto file = std::find_if(files.rbegin(), files.rend(),
                                   [&path](const FileBeingWritten& f) { return f.path == path; });
    if (file == files.rend()) return false;
    const bool inPlace = file->inPlace;
    files.erase(std::next(file).base());
    return inPlace;
}

// Closes out; a file rewritten in place that was given nothing still holds its first old byte, which is cut
// off then. No writer ends with a seek back to the start, so a stream there has written nothing.
bool closeWithoutOldByte(std::ofstream& out, const std::string& path, bool inPlace) {
    const bool oldByteStands = inPlace && out.tellp() == std::streampos(0);
    out.close();
    std::error_code failed;
    if (!out.fail() && oldByteStands) fs::resize_file(path, 0, failed);
    return !out.fail() && !failed;
}

}  // namespace

// The file is listed as being written before it is opened, so that no file is ever open unlisted.
std::ofstream createOutputFile(const std::string& path, std::ios::openmode mode, const std::string& openFailureText,
                               WriteFailure onFailure) {
    filesBeingWritten().push_back({path, false});
    std::ofstream out;
    filesBeingWritten().back().inPlace = isExistingRegularFile(path) && openInPlace(out, path, mode);
    if (!out.is_open()) out.open(path, mode | std::ios::out | std::ios::trunc);
    if (!out) {
        filesBeingWritten().pop_back();
        fail(openFailureText + path, onFailure);
    }
    return out;
}

// A failed write leaves the stream failed, so one look after the close covers the writes and the close.
bool closeOutputFile(std::ofstream& out, const std::string& path, WriteFailure onFailure) {
    if (closeWithoutOldByte(out, path, forgetFileBeingWritten(path))) return true;
    removeRegularFile(path);
    fail("Can not write output file " + path, onFailure);
    return false;
}

void removeFilesBeingWritten() {
    for (const FileBeingWritten& file : filesBeingWritten()) removeRegularFile(file.path);
    filesBeingWritten().clear();
}
