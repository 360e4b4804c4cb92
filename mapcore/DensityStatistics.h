#pragma once

#include "mapcore/VoxelArray.h"

// Whole-cube statistics with the results of a visit in file order (z outermost, then y, x fastest):
// extremes start at +-LARGE_VALUE and are replaced only by strictly smaller (larger) voxels.
float smallestDensity(const VoxelArray<float>& cube);
float largestDensity(const VoxelArray<float>& cube);

// The smallest voxel that is a number, +infinity when there is none; a zero may come with either sign.
float smallestNumber(const VoxelArray<float>& cube);

// The mean as a single-precision running sum in file order, divided by the voxel count as float.
float meanDensityInSinglePrecision(const VoxelArray<float>& cube);

// Subtracts minimum from every negative voxel (the shift of Prennock and the membrane programs).
void shiftNegativeDensities(VoxelArray<float>& cube, float minimum);

// Subtracts minimum from every voxel.
void shiftAllDensities(VoxelArray<float>& cube, float minimum);
