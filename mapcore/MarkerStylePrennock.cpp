#include <iostream>

#include "mapcore/MarkerFile.h"

void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName) {
    std::ofstream out = openMarkerFileOrExit(outputFile);
    const MarkerStyle style{filamentName, {{0, 1, 0}}, 30.0f, false, ""};
    writeMarkerSet(out, coordinates, style);
    out.close();
    std::cout << "Writing data in CMM format complete" << std::endl;
}
