#pragma once

#include <functional>

#include "mapcore/VoxelArray.h"

// The two passes of the averaging, for cubes of one shape.

// First pass: work voxel (x, y, z) = the single-precision sum of density(x', y, z')^2 over
// z' = z - 5 .. z + 5 (outer) and x' = x - 5 .. x + 5 (inner), inside the map. beforeSection(y) runs
// before section y is summed.
void sumSquaresOverXZWindow(const VoxelArray<float>& density, VoxelArray<float>& workCube,
                            const std::function<void(int y)>& beforeSection);

// Second pass: averaged voxel (x, y, z) = the single-precision sum of work voxels (x, y', z) over
// y' = y - 10 .. y + 10 in increasing order, inside the map.
void sumOverYWindow(const VoxelArray<float>& workCube, VoxelArray<float>& averaged);
