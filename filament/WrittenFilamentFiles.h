#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "mapcore/MarkerFile.h"

// The marker files that one Skelmar run writes and reads back, each kept as the points that reading the
// file gives, so that reading one back needs no disk. Every file is still written when it is made, so a run
// that stops leaves on disk what it wrote so far. A file is kept under the stem and the number of its name
// (stem + number + ".cmm", as Skelmar names its filament files), one point list per file, rather than
// under its whole path; a file named otherwise is written and not kept.
class WrittenFilamentFiles {
public:
    // Writes the marker set as outputFile (see writeMarkerFile). A complete file is kept as the points that
    // the marker reader takes from the very text written; a failed write leaves nothing kept under the path.
    bool write(const std::string& outputFile, const PointList& points, const MarkerStyle& style,
               WriteFailure onFailure = WriteFailure::EndsRun);

    // Appends the points of the file last written under path; false, with nothing appended, when none is kept.
    bool appendKeptPoints(const std::string& path, PointList& points) const;

private:
    struct FilesOfStem {
        std::string stem;
        std::unordered_map<std::uint64_t, PointList> pointsByNumber;
    };

    std::vector<FilesOfStem> stems;
};
