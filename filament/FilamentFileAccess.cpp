#include "filament/FilamentFileAccess.h"

#include <algorithm>

#include "filament/SortOrders.h"
#include "filament/WrittenFilamentFiles.h"
#include "mapcore/MarkerStyleSkelmar.h"

namespace {

WrittenFilamentFiles& filesOfThisRun() {
    static WrittenFilamentFiles files;
    return files;
}

}  // namespace

void writeFilamentFile(const std::string& outputFile, const PointList& points, const std::string& filamentName,
                       int dataID) {
    filesOfThisRun().write(outputFile, points, skelmarMarkerStyle(outputFile, points.size(), filamentName, dataID));
}

// A file not kept (one written before this run, or whose write failed) is read from the disk.
void readFilamentFile(MRC& map, const std::string& inputFile, PointList& points) {
    if (!filesOfThisRun().appendKeptPoints(inputFile, points)) map.readCoordinateFromCMMFile(points, inputFile);
}

void MRC::readNSortFilamentFromCMM(std::string filename, PointList& filament) {
    readFilamentFile(*this, filename, filament);
    std::sort(filament.begin(), filament.end(), sortBasedOnYCoord);
}
