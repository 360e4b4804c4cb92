#pragma once

#include "mapcore/MRC.h"

// The statistics that Velquist's averaged-map writer puts in the averaged map's header, taken over the
// voxels in file order: the smallest and the largest voxel (a voxel replaces the extreme only when strictly
// beyond it, starting from LARGE_VALUE and its negative), the mean (summed in double precision, the sum
// turned to float and divided by the voxel count as float) and the rms deviation from that mean.
HeaderStatistics averagedMapStatistics(const VoxelArray<float>& cube);

// Prints "Min Density: ", "Max Density: " and "Mean Density: " lines with the statistics.
void printAveragedMapStatistics(const HeaderStatistics& statistics);
