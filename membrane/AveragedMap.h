#pragma once

#include <functional>

#include "mapcore/VoxelArray.h"

// The averaging of a cube into a cube of the same shape. Averaged voxel (x, y, z) is the
// single-precision sum, over y' = y - 10 .. y + 10 in increasing order and inside the map, of the
// window sums w(x, y', z); w(x, y', z) is the single-precision sum of density(x', y', z')^2 over
// z' = z - 5 .. z + 5 (outer) and x' = x - 5 .. x + 5 (inner), inside the map. Both sums start
// from 0. Sections are taken in increasing y; beforeSection(y) runs before section y is summed.
void sumSquaresOverWindow(const VoxelArray<float>& density, VoxelArray<float>& averaged,
                          const std::function<void(int y)>& beforeSection);
