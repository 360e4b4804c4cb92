#pragma once

#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "mapcore/MRC.h"

// How one marker file is drawn. Marker i takes markerColours[i], or the last entry for the markers
// beyond the table; links take the first colour.
struct MarkerStyle {
    std::string setName;
    std::vector<RGBColor> markerColours;
    float markerRadius;
    bool linked;
    std::string linkRadius;  // written as it stands, e.g. "30.0"
};

// The marker set as text: head line, marker lines, link lines, closing text without a newline.
void writeMarkerSet(std::ostream& out, const PointList& points, const MarkerStyle& style);

// Opens a marker file for writing; when that fails, prints "Can not open output file " and the path
// and ends the run with exit status 1.
std::ofstream openMarkerFileOrExit(const std::string& outputFile);

// The Skelmar colour rule: the first of "backtracked", "smoothed", "traced" found in the path decides.
RGBColor colourOfSkelmarPath(const std::string& outputFile);
