/*
 * Writes a linked marker file in one colour, named filament plus id.
 */
#include "mapcore/MarkerFile.h"

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int dataID) {
    // No point or one gives radius 28, two or more give 35.
    const MarkerStyle style{filamentName + "_" + std::to_string(dataID), {{1, 1, 0}},
                            coordinates.size() <= 1 ? 28.0f : 35.0f, true, "30.0"};
    writeMarkerFile(outputFile, coordinates, style);
}
