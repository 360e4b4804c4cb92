#pragma once

#include <string>
#include <vector>

#include "mapcore/MRC.h"

// Filter responses indexed [x][slot][z]: slot i holds the response of pass i, slot 0 finally their sum.
extern VoxelArray<float> gaussianPeakCube;
constexpr int gaussianPeakSlots = 30;

// The part of a section that a filter pass covers: x in [xBegin, xEnd), z in [zBegin, zEnd).
struct FilterRegion {
    int xBegin, xEnd, zBegin, zEnd;
};

FilterRegion centralThreeFifths(int nx, int nz);
FilterRegion wholeSection(int nx, int nz);

// Correlates one section of the cube with the template over the region and stores each voxel's response
// in the given slot of responses. Every response is the single-precision sum of weight * density over the
// template's rows (outer) and columns (inner), taps outside the map skipped.
void filterSection(const VoxelArray<float>& cube, int section, const FilterTemplate& filter,
                   const FilterRegion& region, VoxelArray<float>& responses, int slot);

// How one form of the filter stage runs: the section of each pass, the region, and what it prints.
struct FilterStage {
    std::vector<int> sections;
    FilterRegion region;
    bool announcesPasses;  // the opening line and one line per pass
    std::string closingLine;
};

// Filters the stage's sections, sums their responses (the first one twice) into section seedSection of
// the cube, and releases the responses.
void runSevenPeakFilterStage(MRC& map, int seedSection, const FilterStage& stage);
