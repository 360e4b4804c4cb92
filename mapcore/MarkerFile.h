#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mapcore/MRC.h"
#include "mapcore/output/WriteFailure.h"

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
std::string markerSetText(const PointList& points, const MarkerStyle& style);

// Writes text as outputFile, replacing an existing file, and tells whether the file is complete.
// A file that cannot be created prints "Can not open output file " and the path, one that cannot be
// written "Can not write output file " and the path; under WriteFailure::EndsRun either ends the run.
bool writeMarkerText(const std::string& outputFile, std::string_view text,
                     WriteFailure onFailure = WriteFailure::EndsRun);

// Writes the marker set as outputFile, as writeMarkerText does with its text.
bool writeMarkerFile(const std::string& outputFile, const PointList& points, const MarkerStyle& style,
                     WriteFailure onFailure = WriteFailure::EndsRun);

// Appends the points of the marker file to points (see MRC::readCoordinateFromCMMFile). A file that cannot
// be opened or read whole, or that is neither a regular file nor a FIFO, gives nothing and the message to
// print ("Can not open binary input file " or "Invalid marker file " and the path); nothing is printed here.
// A lack of memory throws std::bad_alloc.
std::optional<std::string> appendMarkerFilePoints(PointList& points, const std::string& inputFile);

// Appends the points that a marker file holding text gives, by the same parser.
void appendMarkerTextPoints(PointList& points, const std::string& text);

// The Skelmar colour rule: the first of "backtracked", "smoothed", "traced" found in the path decides.
RGBColor colourOfSkelmarPath(const std::string& outputFile);
