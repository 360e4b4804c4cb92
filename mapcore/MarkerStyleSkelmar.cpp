#include "mapcore/MarkerFile.h"

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int dataID) {
    const MarkerStyle style{filamentName + "_" + std::to_string(dataID), {colourOfSkelmarPath(outputFile)},
                            coordinates.size() <= 1 ? 38.0f : 30.0f, true, "30.0"};
    writeMarkerFile(outputFile, coordinates, style);
}
