#include "mapcore/MarkerFile.h"

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int dataID) {
    std::ofstream out = openMarkerFileOrExit(outputFile);
    const MarkerStyle style{filamentName + "_" + std::to_string(dataID), {{1, 1, 0}},
                            coordinates.size() <= 1 ? 28.0f : 35.0f, true, "30.0"};
    writeMarkerSet(out, coordinates, style);
}
