#include <cstddef>
#include <iostream>

#include "mapcore/DensityStatistics.h"
#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"

namespace {

// The running sum carried on over values in turn. Kept out of line so that the sum stays in a register:
// inlined into the walk, it lives in memory across the gathering of each block, which slows every
// dependent addition several times over.
[[gnu::noinline]] double addInDoublePrecision(double sum, const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum = sum + values[i];
    return sum;
}

// The voxels summed one after another in file order in double precision, the sum turned to float and
// divided by the voxel count as float.
float meanInDoublePrecision(const VoxelArray<float>& cube) {
    double sum = 0;
    file_order::visitSectionBlocks(cube, [&sum](const float* values, std::size_t count) {
        sum = addInDoublePrecision(sum, values, count);
    });
    return static_cast<float>(sum) / static_cast<float>(cube.size());
}

float printed(const char* name, float value) {
    std::cout << name << value << std::endl;
    return value;
}

}  // namespace

float MRC::minDensity(MRC& mrc) { return printed("Min Density: ", smallestDensity(mrc.cube)); }

float MRC::maxDensity(MRC& mrc) { return printed("Max Density: ", largestDensity(mrc.cube)); }

float MRC::meanDensity(MRC& mrc) { return printed("Mean Density: ", meanInDoublePrecision(mrc.cube)); }
