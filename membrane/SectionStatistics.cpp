/*
 * Computes the mean, standard deviation and maximum of the density in an inclusive box of voxel
 * indices. Each method clips the box to the map and walks only the voxels inside it, x outermost.
 * Mean and standard deviation then divide by the box's unclipped voxel count, so a box reaching
 * past the map is averaged over its full size. The standard deviation takes the mean as an
 * argument, so meanDensityInSection runs first.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iostream>

#include "mapcore/MRC.h"

namespace {

// Inclusive bounds of one axis, clipped to the map so that a box reaching beyond it reads nothing there.
struct AxisRange {
    int first;
    int last;
};

// Example: begin -3 and end 10 on extent 8 give 0 to 7; a range wholly past the map gives first
// above last, and the loops then run zero times.
AxisRange clipped(int begin, int end, int extent) { return {std::max(begin, 0), std::min(end, extent - 1)}; }

// Visits the voxels of the box x outermost, then y, z innermost.
template <typename Visit>
void visitBox(const VoxelArray<float>& cube, AxisRange xs, AxisRange ys, AxisRange zs, Visit visit) {
    for (int x = xs.first; x <= xs.last; ++x)
        for (int y = ys.first; y <= ys.last; ++y) {
            const float* row = cube.row(x, y);
            for (int z = zs.first; z <= zs.last; ++z) visit(row[z]);
        }
}

// Voxel count of one axis in either order, so extent(2, 5) and extent(5, 2) are both 4; it is 64
// bits wide, so the product of three extents is not formed in int.
std::int64_t extent(int begin, int end) { return std::llabs(static_cast<std::int64_t>(begin) - end) + 1; }

}  // namespace

float MRC::meanDensityInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd) {
    double sum = 0;
    visitBox(cube, clipped(xBegin, xEnd, nx), clipped(yBegin, yEnd, ny), clipped(zBegin, zEnd, nz),
             [&sum](float v) { sum = sum + v; });
    const std::int64_t xExtent = extent(xBegin, xEnd), yExtent = extent(yBegin, yEnd), zExtent = extent(zBegin, zEnd);
    const float voxelCount = static_cast<float>(xExtent * yExtent * zExtent);
    std::cout << "Total Density: " << sum << " Image Size: " << xExtent << " " << yExtent << " " << zExtent
              << std::endl;
    const float mean = static_cast<float>(sum / voxelCount);
    std::cout << "Mean Density: " << mean << std::endl;
    return mean;
}

float MRC::standardDeviationInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd, float mean) {
    double sum = 0;
    visitBox(cube, clipped(xBegin, xEnd, nx), clipped(yBegin, yEnd, ny), clipped(zBegin, zEnd, nz),
             [&](float v) {
                 // Each deviation is squared in float before it is added to the double sum.
                 const float deviation = v - mean;
                 const float squared = deviation * deviation;
                 sum = sum + squared;
             });
    const float voxelCount =
        static_cast<float>(extent(xBegin, xEnd) * extent(yBegin, yEnd) * extent(zBegin, zEnd));
    const float standardDeviation = std::sqrt(static_cast<float>(sum / voxelCount));
    std::cout << "Standard Deviation: " << standardDeviation << std::endl;
    return standardDeviation;
}

float MRC::maxDensityInSection(int xBegin, int xEnd, int yBegin, int yEnd, int zBegin, int zEnd) {
    // An empty clipped box returns this starting value.
    float maximum = -LARGE_VALUE;
    visitBox(cube, clipped(xBegin, xEnd, nx), clipped(yBegin, yEnd, ny), clipped(zBegin, zEnd, nz),
             [&maximum](float v) {
                 if (v > maximum) maximum = v;
             });
    return maximum;
}
