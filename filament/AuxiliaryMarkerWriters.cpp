#include <string>

#include "mapcore/MarkerFile.h"

namespace {

// Unlike the Skelmar style, every path that names neither stage gets the traced colour.
RGBColor colourOfStagePath(const std::string& outputFile) {
    if (outputFile.find("backtracked") != std::string::npos) return {0, 1, 0.7f};
    if (outputFile.find("smoothed") != std::string::npos) return {0.3f, 1, 0};
    return {0.6f, 0.5f, 1};
}

}  // namespace

// The colour argument does not reach the file: the path alone decides the colour.
void MRC::writeDataInCMMFormatWithColor(std::string outputFile, PointList coordinates, std::string filamentName,
                                        int dataID, RGBColor) {
    const MarkerStyle style{
        filamentName + "_" + std::to_string(dataID), {colourOfStagePath(outputFile)}, 17.0f, true, "14"};
    writeMarkerFile(outputFile, coordinates, style);
}

// A file that cannot be created or written is reported and the run goes on.
void MRC::writeIntersectionDataInCMMFormat(std::string outputFile, PointList coordinates,
                                           std::string filamentName) {
    const MarkerStyle style{filamentName, {{1, 0, 0}, {0, 1, 0}, {0.5f, 0.3f, 1}}, 35.0f, false, ""};
    writeMarkerFile(outputFile, coordinates, style, WriteFailure::Reported);
}
