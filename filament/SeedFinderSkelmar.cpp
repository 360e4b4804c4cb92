/*
 * Finds Skelmar seed points in the fixed section 1190. It filters thirty consecutive sections in
 * the trace direction with the seven-peak template over whole sections, writes the summed response
 * into the seed section, and picks the densest voxel of each box around the section's centre of
 * mass. The picks and each box's centre are written as two PDB files. Sections outside the map,
 * boxes reaching past the map, or a box with no density above the search floor are printed and end
 * the search.
 */
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "filament/BoxSeedSearch.h"
#include "filament/FilamentSettings.h"
#include "filament/SevenPeakFilter.h"

namespace {

constexpr int seedSection = 1190;
constexpr int passes = 30;

// The second point of each box lies at Z index 15 * k, k = 10 in the first row and one more in each later row.
constexpr int firstCentreRowFactor = 10;
constexpr int centreRowSpacing = 15;

std::vector<int> filteredSections(int direction) {
    std::vector<int> sections;
    // Example: direction -1 gives sections 1190 down to 1161.
    for (int i = 0; i < passes; ++i) sections.push_back(seedSection + i * direction);
    return sections;
}

bool sectionsInsideMap(const std::vector<int>& sections, int ny) {
    for (int s : sections)
        if (s < 0 || s >= ny) return false;
    return true;
}

}  // namespace

void MRC::findSeedPointsFromMRC() {
    const std::vector<int> sections = filteredSections(filamentDirection);
    if (!sectionsInsideMap(sections, ny)) {
        std::cout << "Can not find seed points: the filter needs sections " << sections.front() << " to "
                  << sections.back() << ", but the map holds sections 0 to " << ny - 1 << std::endl;
        return;
    }
    normalizeDensity();
    runSevenPeakFilterStage(*this, seedSection,
                            {sections, wholeSection(nx, nz), false, "Done with Gaussian Direction:"});
    findTheMaximumDensityPointAtYCrossSection(seedSection);
}

void MRC::findTheMaximumDensityPointAtYCrossSection(int yIndex) {
    if (yIndex < 0 || yIndex >= ny) {
        std::cout << "Can not search section " << yIndex << ": the map holds sections 0 to " << ny - 1 << std::endl;
        return;
    }
    int centerX = 0;
    int centerZ = 0;
    findCenterOfMass(yIndex, centerX, centerZ);
    if (!windowBoxesInsideMap(centerX, centerZ, nx, nz)) {
        std::cout << "Can not search section " << yIndex << " around the centre (" << centerX << ", " << centerZ
                  << "): its boxes reach outside the map of " << nx << " by " << nz << " voxels" << std::endl;
        return;
    }
    PointList seeds;
    PointList centres;
    // The row callback raises the factor by one on each call, so its first call brings the factor
    // to 10.
    int centreRowFactor = firstCentreRowFactor - 1;
    const BoxSearchListener listener{
        [&](int zStart) {
            std::printf("prevRowIndexZ: %d\n", zStart);
            ++centreRowFactor;
        },
        [](const Index& voxel) { std::printf("Updated:%d %d %d\n", voxel.xIndex, voxel.yIndex, voxel.zIndex); },
        [&](int xStart, int zStart, const Index& best) {
            std::printf("Box: (%d %d) (%d %d)\n", xStart, xStart + 10, zStart, zStart + 10);
            std::printf("Max Density: %d %d %d\n\n", best.xIndex, best.yIndex, best.zIndex);
            Coordinate seed;
            getCoordinateFromIndex(best.xIndex, best.yIndex, best.zIndex, seed);
            seeds.push_back(seed);
            Coordinate centre;
            // The centre's Z index is 15 times the factor: 150 after one row call, 165 after two.
            // Its X is the box start and its Y is the section.
            getCoordinateFromIndex(xStart, yIndex, centreRowSpacing * centreRowFactor, centre);
            centres.push_back(centre);
        }};
    if (!searchBoxes(cube, yIndex, windowAround(centerX, centerZ), listener)) {
        std::cout << "A box of section " << yIndex << " holds no density above -1000000 in its band: the search stops"
                  << std::endl;
        return;
    }
    // Nothing is written when searchBoxes reports failure, even for boxes already picked.
    writeInPDBFormat(maxDensityPdbFilenamePrefix + std::to_string(yIndex) + ".pdb", seeds);
    writeInPDBFormat(centerPdbFilename, centres);
}
