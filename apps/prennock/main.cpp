#include <climits>
#include <cstdlib>
#include <iostream>
#include <string>

#include "mapcore/output/Failure.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OutputFolder.h"

namespace {

// Leading white space, an optional sign and the digits that follow; no digits give 0, and a value beyond
// the range of int gives the nearest end of the range.
int leadingInt(const char* text) {
    const long value = std::strtol(text, nullptr, 10);
    if (value < INT_MIN) return INT_MIN;
    if (value > INT_MAX) return INT_MAX;
    return static_cast<int>(value);
}

// prennock MAP OUTDIR UNUSED Y: writes OUTDIR/Seed_points_<Y>.cmm, the seed points of section Y.
int findSeeds(int argc, char* argv[]) {
    if (argc <= 4) {
        std::cout << "ERROR: Not enough arguments passed" << std::endl;
        return finishRun(1);
    }
    const std::string mapPath = argv[1];
    const std::string outputFolder = argv[2];
    [[maybe_unused]] const char unused = argv[3][0];
    const int yIndex = leadingInt(argv[4]);
    refuseEmptyOutputFolder(outputFolder);

    MRC mrc;
    mrc.readMRCFile(mapPath);
    mrc.findSeedPointsFromMRC(yIndex, outputFolder);
    return finishRun(0);
}

}  // namespace

int main(int argc, char* argv[]) { return runEndingCleanly(findSeeds, argc, argv); }
