#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "mapcore/MarkerFile.h"
#include "mapcore/output/OpenFailure.h"

namespace {

// The number after key=" in the token, when there is one and it does not overflow a float.
bool readValueAfterKey(const std::string& token, std::size_t keyStart, float& value) {
    const std::size_t valueStart = keyStart + 3;
    if (valueStart >= token.size()) return false;
    const char* text = token.c_str() + valueStart;
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text, &end);
    // Values too small for a normal float still read, as the nearest float; only overflow is refused.
    if (end == text || (errno == ERANGE && std::isinf(parsed))) return false;
    value = parsed;
    return true;
}

struct LinePoint {
    Coordinate point{};
    bool xSet = false;
    bool ySet = false;
    bool zSet = false;
};

void readKey(const std::string& token, const char* key, float& field, bool& set) {
    const std::size_t at = token.find(key);
    if (at != std::string::npos && readValueAfterKey(token, at, field)) set = true;
}

// Each token with "z=" closes a point; a point whose x, y or z was never given a number on its line
// is dropped rather than appended with an undefined coordinate. A stream that cannot grow a line or a
// token only marks itself bad, so both streams throw instead: a lack of memory must not end the reading
// quietly, as if the file ended there.
void appendMarkerPoints(PointList& seeds, std::istream& in) {
    in.exceptions(std::ios::badbit);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream tokens(line);
        tokens.exceptions(std::ios::badbit);
        std::string token;
        LinePoint current;
        while (tokens >> token) {
            readKey(token, "x=", current.point.xCor, current.xSet);
            readKey(token, "y=", current.point.yCor, current.ySet);
            readKey(token, "z=", current.point.zCor, current.zSet);
            if (token.find("z=") != std::string::npos && current.xSet && current.ySet && current.zSet)
                seeds.push_back(current.point);
        }
    }
}

// A device or socket could give endless or endlessly waiting text; a folder is left to the reading,
// which fails, and a path whose type cannot be learned to the open.
bool isSpecialFile(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode) &&
           !S_ISDIR(status.st_mode);
}

}  // namespace

std::optional<std::string> appendMarkerFilePoints(PointList& points, const std::string& inputFile) {
    if (isSpecialFile(inputFile)) return "Invalid marker file " + inputFile + ": it is not a regular file or a FIFO";
    const auto cannotOpen = [&inputFile] { return "Can not open binary input file " + inputFile; };
    std::ifstream in;
    if (!openUnlessOutOfMemory(in, inputFile, std::ios::in)) return cannotOpen();
    // Points are kept only from a file read to its end: one that opens but fails part way (a folder, an
    // I/O error) yields nothing, as one that cannot be opened.
    PointList filePoints;
    try {
        appendMarkerPoints(filePoints, in);
    } catch (const std::ios_base::failure&) {
        return cannotOpen();
    }
    points.insert(points.end(), filePoints.begin(), filePoints.end());
    return std::nullopt;
}

void appendMarkerTextPoints(PointList& points, const std::string& text) {
    std::istringstream in(text);
    appendMarkerPoints(points, in);
}

void MRC::readCoordinateFromCMMFile(PointList& seeds, std::string inputFilename) {
    if (const std::optional<std::string> failure = appendMarkerFilePoints(seeds, inputFilename))
        std::cout << *failure << std::endl;
}
