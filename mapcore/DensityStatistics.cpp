#include "mapcore/DensityStatistics.h"

#include <cstdint>
#include <limits>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"

namespace {

// Scans in memory order; among voxels equal to the extreme, the earliest in file order gives the
// value, so that the sign of a zero extreme is the one a file-order scan finds.
template <typename Beats>
float extremeDensity(const VoxelArray<float>& cube, float start, Beats beats) {
    float best = start;
    std::int64_t bestKey = std::numeric_limits<std::int64_t>::max();
    const int nx = cube.nx(), ny = cube.ny(), nz = cube.nz();
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) {
            const float* row = cube.row(x, y);
            for (int z = 0; z < nz; ++z) {
                const float v = row[z];
                if (beats(v, best)) {
                    best = v;
                    bestKey = (static_cast<std::int64_t>(z) * ny + y) * nx + x;
                } else if (v == best) {
                    const std::int64_t key = (static_cast<std::int64_t>(z) * ny + y) * nx + x;
                    if (key < bestKey) {
                        best = v;
                        bestKey = key;
                    }
                }
            }
        }
    return best;
}

}  // namespace

float smallestDensity(const VoxelArray<float>& cube) {
    return extremeDensity(cube, LARGE_VALUE, [](float v, float best) { return v < best; });
}

float largestDensity(const VoxelArray<float>& cube) {
    return extremeDensity(cube, -LARGE_VALUE, [](float v, float best) { return v > best; });
}

float meanDensityInSinglePrecision(const VoxelArray<float>& cube) {
    float sum = 0;
    file_order::visitVoxels(cube, [&sum](float v) { sum = v + sum; });
    return sum / static_cast<float>(cube.size());
}

void shiftNegativeDensities(VoxelArray<float>& cube, float minimum) {
    if (!(minimum < 0)) return;
    float* cells = cube.data();
    for (std::int64_t i = 0; i < cube.size(); ++i)
        if (cells[i] < 0) cells[i] = cells[i] - minimum;
}

void shiftAllDensities(VoxelArray<float>& cube, float minimum) {
    if (!(minimum < 0)) return;
    float* cells = cube.data();
    for (std::int64_t i = 0; i < cube.size(); ++i) cells[i] = cells[i] - minimum;
}

float MRC::minDensity() { return smallestDensity(cube); }
