/*
 * Finds Prennock seed points in one section. It filters that section and those following it in the
 * trace direction with the seven-peak template over the central three fifths of X and Z, and
 * writes the summed response into the section. It then takes the densest voxel of each box around
 * the section's centre of mass and saves these as a CMM marker file. A section outside the map, or
 * a box with no density above the search floor, ends the run.
 */
#include <iostream>
#include <string>
#include <vector>

#include "filament/BoxSeedSearch.h"
#include "filament/FilamentSettings.h"
#include "filament/SevenPeakFilter.h"
#include "mapcore/output/Failure.h"

namespace {

constexpr int maximumPasses = 10;

// Pass i filters section y + i * direction; the test before it steps three sections per pass.
std::vector<int> filteredSections(int y, int direction, int ny) {
    std::vector<int> sections;
    for (int i = 0; i < maximumPasses; ++i) {
        // The product is formed in long long so that it cannot overflow int. Example: y 100,
        // direction -1, ny 200: passes 0 to 9 test sections 100 down to 73, all inside, and filter
        // sections 100 down to 91.
        const long long tested = y + 3LL * i * direction;
        if (tested < 0 || tested >= ny) break;
        sections.push_back(y + i * direction);
    }
    return sections;
}

}  // namespace

void MRC::findSeedPointsFromMRC(int yIndex, std::string outputFolder) {
    exitUnlessSectionInMap(yIndex, ny);
    normalizeDensity();
    runSevenPeakFilterStage(*this, yIndex,
                            {filteredSections(yIndex, filamentDirection, ny), centralThreeFifths(nx, nz), true,
                             "Done with 7 peaks Gaussian Directional Filter:"});
    PointList seeds;
    findTheMaximumDensityPointAtYCrossSection(yIndex, seeds);
    const std::string name = "Seed_Points_" + std::to_string(yIndex);
    writeDataInCMMFormat(outputFolder + "/Seed_points_" + std::to_string(yIndex) + ".cmm", seeds, name);
}

void MRC::findTheMaximumDensityPointAtYCrossSection(int yIndex, PointList& seeds) {
    int centerX = 0;
    int centerZ = 0;
    findCenterOfMass(yIndex, centerX, centerZ);
    const BoxSearchListener listener{
        [](int zStart) { std::cout << "prevRowIndexZ: " << zStart << std::endl; },
        {},
        [&](int xStart, int zStart, const Index& best) {
            std::cout << "Box: (" << xStart << " " << xStart + 10 << ") (" << zStart << " " << zStart + 10 << ")"
                      << std::endl;
            std::cout << "Max Density: " << best.xIndex << " " << best.yIndex << " " << best.zIndex << std::endl
                      << std::endl;
            Coordinate seed;
            getCoordinateFromIndex(best.xIndex, best.yIndex, best.zIndex, seed);
            seeds.push_back(seed);
        }};
    if (!searchBoxes(cube, yIndex, clippedWindowAround(centerX, centerZ, nx, nz), listener))
        exitWithError("A box of section " + std::to_string(yIndex) +
                      " holds no density above -1000000 in its band: no seed can be picked");
}
