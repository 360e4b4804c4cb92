/*
 * Writes an unlinked marker file in one colour, then reports completion.
 */
#include <iostream>

#include "mapcore/MarkerFile.h"

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName) {
    // The link radius stays empty because an unlinked set writes no links.
    const MarkerStyle style{filamentName, {{0, 1, 0}}, 30.0f, false, ""};
    writeMarkerFile(outputFile, coordinates, style);
    std::cout << "Writing data in CMM format complete" << std::endl;
}
