/*
 * Keeps one process-wide map from a path to the text last remembered under it; remembering a path
 * again replaces its text.
 */
#include "mapcore/WrittenMarkerFiles.h"

#include <unordered_map>

namespace {

std::unordered_map<std::string, std::string>& writtenFiles() {
    static std::unordered_map<std::string, std::string> files;
    return files;
}

}  // namespace

void rememberWrittenMarkerFile(const std::string& path, const std::string& text) { writtenFiles()[path] = text; }

const std::string* writtenMarkerFileText(const std::string& path) {
    const auto found = writtenFiles().find(path);
    // The pointer stays valid until the path is forgotten, and a later remember under the same
    // path changes the text it points to.
    return found == writtenFiles().end() ? nullptr : &found->second;
}

void forgetWrittenMarkerFile(const std::string& path) { writtenFiles().erase(path); }
