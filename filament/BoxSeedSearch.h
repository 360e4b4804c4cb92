#pragma once

#include <cstdint>
#include <functional>

#include "mapcore/MRC.h"

// The area the boxes of one section cover: box columns start from xFirst, the first row starts at
// zFirst, and a box or row starts only while its start + 15 lies below the end limit xEnd or zEnd.
// The limits are 64-bit: an unclipped window around a centre near the int limit reaches past it.
struct SearchWindow {
    std::int64_t xFirst, xEnd, zFirst, zEnd;
};

// The 200 by 200 window around the centre (cx, cz), clipped to the map's [0, nx) by [0, nz); every box
// of a clipped window lies inside the map.
SearchWindow clippedWindowAround(int cx, int cz, int nx, int nz);

// The window around the centre as it stands, for a centre whose boxes all lie inside the map.
SearchWindow windowAround(int cx, int cz);

// Whether every box of the unclipped window around (cx, cz) lies inside the map.
bool windowBoxesInsideMap(int cx, int cz, int nx, int nz);

// What the two forms of the search print and collect while it runs.
struct BoxSearchListener {
    std::function<void(int zStart)> rowStarted;
    std::function<void(const Index& voxel)> bestUpdated;  // may be empty
    std::function<void(int xStart, int zStart, const Index& best)> boxFinished;
};

// Covers the window of section y row by row with 11 by 11 boxes and reports the densest admitted voxel of
// each box. Returns false, having stopped there, when a box holds no admitted voxel above -LARGE_VALUE.
bool searchBoxes(const VoxelArray<float>& cube, int y, const SearchWindow& window, const BoxSearchListener& listener);

// Ends the run with a clear message unless y is a section of a map with ny sections.
void exitUnlessSectionInMap(int y, int ny);
