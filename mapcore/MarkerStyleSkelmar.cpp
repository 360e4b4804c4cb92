/*
 * Builds the Skelmar marker style and writes the points with it.
 */
#include "mapcore/MarkerStyleSkelmar.h"

MarkerStyle skelmarMarkerStyle(const std::string& outputFile, std::size_t pointCount, const std::string& filamentName,
                               int dataID) {
    // Filament "A" with dataID 4 gives the set name "A_4"; the colour comes from the output path.
    return {filamentName + "_" + std::to_string(dataID), {colourOfSkelmarPath(outputFile)},
            pointCount <= 1 ? 38.0f : 30.0f, true, "30.0"};
}

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int dataID) {
    // The colour depends on the output path, so the same name and points written to different
    // paths can differ in colour.
    writeMarkerFile(outputFile, coordinates, skelmarMarkerStyle(outputFile, coordinates.size(), filamentName, dataID));
}
