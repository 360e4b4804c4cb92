/*
 * keyOfPath splits a path into stem and number; write writes the file, then records or drops the
 * parsed points under that key in a vector of stems, each mapping numbers to point lists, and
 * appendKeptPoints looks the same key up.
 */
#include "filament/WrittenFilamentFiles.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace {

struct FileKey {
    std::string_view stem;
    std::uint64_t number;
};

// The stem and number of a path stem + number + ".cmm". A number with a leading zero is refused, so
// that every key names one path only.
std::optional<FileKey> keyOfPath(std::string_view path) {
    constexpr std::string_view extension = ".cmm";
    if (!path.ends_with(extension)) return std::nullopt;
    const std::string_view name = path.substr(0, path.size() - extension.size());
    const std::size_t lastOfStem = name.find_last_not_of("0123456789");
    // With no non-digit the whole name is the number: "12.cmm" gives an empty stem and 12,
    // "filament12.cmm" gives "filament" and 12.
    const std::size_t stemLength = lastOfStem == std::string_view::npos ? 0 : lastOfStem + 1;
    const std::string_view digits = name.substr(stemLength);
    if (digits.empty() || (digits.size() > 1 && digits.front() == '0')) return std::nullopt;
    std::uint64_t number = 0;
    // A number too large for 64 bits fails here, so such a path is never kept.
    if (std::from_chars(digits.data(), digits.data() + digits.size(), number).ec != std::errc{}) return std::nullopt;
    return FileKey{name.substr(0, stemLength), number};
}

}  // namespace

bool WrittenFilamentFiles::write(const std::string& outputFile, const PointList& points, const MarkerStyle& style,
                                 WriteFailure onFailure) {
    const std::string text = markerSetText(points, style);
    const bool complete = writeMarkerText(outputFile, text, onFailure);
    const std::optional<FileKey> key = keyOfPath(outputFile);
    if (!key) return complete;
    auto files = std::ranges::find(stems, key->stem, &FilesOfStem::stem);
    // The stem is copied into a string because key->stem views the caller's path; stems are
    // searched linearly.
    if (files == stems.end()) files = stems.insert(files, FilesOfStem{std::string(key->stem), {}});
    auto& pointsByNumber = files->pointsByNumber;
    if (complete) {
        PointList read;
        // Parsing the written text rather than copying points gives the points a reader of the
        // file would get.
        appendMarkerTextPoints(read, text);
        pointsByNumber[key->number] = std::move(read);
    } else {
        pointsByNumber.erase(key->number);
    }
    return complete;
}

bool WrittenFilamentFiles::appendKeptPoints(const std::string& path, PointList& points) const {
    const std::optional<FileKey> key = keyOfPath(path);
    if (!key) return false;
    const auto files = std::ranges::find(stems, key->stem, &FilesOfStem::stem);
    if (files == stems.end()) return false;
    const auto found = files->pointsByNumber.find(key->number);
    if (found == files->pointsByNumber.end()) return false;
    points.insert(points.end(), found->second.begin(), found->second.end());
    return true;
}
