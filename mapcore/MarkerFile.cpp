/*
 * Builds the whole marker-set text in memory from a point list and a MarkerStyle, and only then
 * hands it to an OutputFile, so a failure while building leaves any existing file untouched. A
 * separate helper picks a marker colour from words in the output path.
 */
#include "mapcore/MarkerFile.h"

#include <algorithm>
#include <sstream>

#include "mapcore/output/OutputFile.h"

namespace {

void writeColour(std::ostream& out, const RGBColor& colour) {
    // The closing quote of b is left open; each caller closes it as it starts the radius
    // attribute.
    out << " r=\"" << colour.red << "\" g=\"" << colour.green << "\" b=\"" << colour.blue;
}

void writeMarkerSet(std::ostream& out, const PointList& points, const MarkerStyle& style) {
    out << "<marker_set name=\"Filament_" << style.setName << "\">\n";
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Indexes past the table clamp to its last entry; with three colours, marker 5 takes
        // colour 2.
        const RGBColor& colour = style.markerColours[std::min(i, style.markerColours.size() - 1)];
        out << "<marker id=\"" << i << "\"" << " x=\"" << points[i].xCor << "\" " << "y=\"" << points[i].yCor
            << "\" " << "z=\"" << points[i].zCor << "\"";
        writeColour(out, colour);
        out << "\" radius=\"" << style.markerRadius << "\"/>" << "\n";
    }
    if (style.linked) {
        // Written as j + 1 < size so that no or one point gives no links; four points give links
        // 0-1, 1-2 and 2-3.
        for (std::size_t j = 0; j + 1 < points.size(); ++j) {
            out << "<link id1=\"" << j << "\"" << " id2=\"" << j + 1 << "\"";
            writeColour(out, style.markerColours.front());
            out << "\" radius=\"" << style.linkRadius << "\"/>" << "\n";
        }
    }
    out << "</marker_set>";
}

}  // namespace

// A string stream that cannot grow only marks itself bad; the exception makes it a memory failure rather
// than a cut-off text.
std::string markerSetText(const PointList& points, const MarkerStyle& style) {
    std::ostringstream text;
    text.exceptions(std::ios::badbit);
    writeMarkerSet(text, points, style);
    // Moving out of the stream hands over its buffer instead of copying the text.
    return std::move(text).str();
}

bool writeMarkerText(const std::string& outputFile, std::string_view text, WriteFailure onFailure) {
    OutputFile out(outputFile, "Can not open output file ", onFailure);
    if (!out.isOpen()) return false;
    out.stream() << text;
    // A write that failed shows up at the close, so a false here covers the writes as well.
    return out.close();
}

bool writeMarkerFile(const std::string& outputFile, const PointList& points, const MarkerStyle& style,
                     WriteFailure onFailure) {
    // The text is built before the file is opened, so running out of memory throws with the file
    // untouched.
    return writeMarkerText(outputFile, markerSetText(points, style), onFailure);
}

RGBColor colourOfSkelmarPath(const std::string& outputFile) {
    // The checks run in this order: a path holding both "smoothed" and "traced" takes the smoothed
    // colour.
    if (outputFile.find("backtracked") != std::string::npos) return {0, 1, 0.7f};
    if (outputFile.find("smoothed") != std::string::npos) return {0.3f, 1, 0};
    if (outputFile.find("traced") != std::string::npos) return {0.6f, 0.5f, 1};
    return {1, 0, 0};
}
