#include "mapcore/OutputFile.h"

#include <filesystem>
#include <iostream>
#include <system_error>

#include "mapcore/Failure.h"

namespace {

bool isRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::symlink_status(path, ignored).type() == std::filesystem::file_type::regular;
}

// A link is written through, so that a link to a device or another folder keeps working as the user made it.
void removeRegularFile(const std::string& path) {
    std::error_code ignored;
    if (isRegularFile(path)) std::filesystem::remove(path, ignored);
}

void fail(const std::string& message, WriteFailure onFailure) {
    if (onFailure == WriteFailure::EndsRun) exitWithError(message);
    std::cout << message << std::endl;
}

}  // namespace

// The old file is removed rather than truncated: closing a truncated file makes the file system write it
// back at once, which costs a run of many small files dearly. Should the removal fail, the file is
// truncated as usual.
std::ofstream createOutputFile(const std::string& path, std::ios::openmode mode, const std::string& openFailureText,
                               WriteFailure onFailure) {
    removeRegularFile(path);
    std::ofstream out(path, mode | std::ios::out | std::ios::trunc);
    if (!out) fail(openFailureText + path, onFailure);
    return out;
}

// A failed write leaves the stream failed, so one look after the close covers the writes and the close.
bool closeOutputFile(std::ofstream& out, const std::string& path, WriteFailure onFailure) {
    out.close();
    if (!out.fail()) return true;
    removeRegularFile(path);
    fail("Can not write output file " + path, onFailure);
    return false;
}
