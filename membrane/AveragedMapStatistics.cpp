/*
 * Builds the averaged map's header statistics. The extremes come from the shared density helpers,
 * and the mean and the rms deviation are summed here in double precision over the blocks that
 * file_order::visitSectionBlocks hands out in file order. The rms pass needs the finished mean, so
 * the passes run one after the other, each over the whole cube.
 */
#include "membrane/AveragedMapStatistics.h"

#include <cmath>
#include <cstddef>
#include <iostream>

#include "mapcore/DensityStatistics.h"
#include "mapcore/FileOrder.h"

namespace {

// The running sums are kept out of line so that they stay in a register: inlined into the walk, they live
// in memory across the gathering of each block, which slows every dependent addition several times over.
[[gnu::noinline]] double addInDoublePrecision(double sum, const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) sum = sum + values[i];
    return sum;
}

[[gnu::noinline]] double addSquaredDeviations(double sum, const float* values, std::size_t count, double centre) {
    for (std::size_t i = 0; i < count; ++i) {
        const double deviation = static_cast<double>(values[i]) - centre;
        sum = sum + deviation * deviation;
    }
    return sum;
}

float meanInDoublePrecision(const VoxelArray<float>& cube) {
    double sum = 0;
    file_order::visitSectionBlocks(cube, [&sum](const float* values, std::size_t count) {
        sum = addInDoublePrecision(sum, values, count);
    });
    // For example, voxels 1, 2, 3 and 4 sum to 10.0, and 10.0f / 4.0f gives a mean of 2.5.
    return static_cast<float>(sum) / static_cast<float>(cube.size());
}

float rootMeanSquareDeviation(const VoxelArray<float>& cube, float mean) {
    double sum = 0;
    file_order::visitSectionBlocks(cube, [&](const float* values, std::size_t count) {
        sum = addSquaredDeviations(sum, values, count, mean);
    });
    // The sum of squares is divided and rooted in double and narrowed only at the end. For
    // example, values 1 and 3 about a mean of 2 give sqrt(2 / 2) = 1.
    return static_cast<float>(std::sqrt(sum / static_cast<double>(cube.size())));
}

}  // namespace

HeaderStatistics averagedMapStatistics(const VoxelArray<float>& cube) {
    // Value-initialised, so any field not set below stays zero.
    HeaderStatistics statistics{};
    statistics.dMin = smallestDensity(cube);
    statistics.dMax = largestDensity(cube);
    statistics.dMean = meanInDoublePrecision(cube);
    // The deviation is taken about the float mean that goes into the header, so the two fields
    // agree with each other.
    statistics.rms = rootMeanSquareDeviation(cube, statistics.dMean);
    return statistics;
}

void printAveragedMapStatistics(const HeaderStatistics& statistics) {
    std::cout << "Min Density: " << statistics.dMin << std::endl;
    std::cout << "Max Density: " << statistics.dMax << std::endl;
    std::cout << "Mean Density: " << statistics.dMean << std::endl;
}
