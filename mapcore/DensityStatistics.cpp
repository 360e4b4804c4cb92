#include "mapcore/DensityStatistics.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <limits>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"

namespace {

// Independent running extremes, one per lane, so that the scan vectorises.
constexpr int lanes = 16;

constexpr std::uint32_t positiveZeroBits = 0x00000000u;
constexpr std::uint32_t negativeZeroBits = 0x80000000u;

// The extreme of start and every voxel that beats it (NaN never does), scanned in memory order. Equal
// voxels are identical except for zeros of the two signs, which extremeDensity settles apart.
template <typename Beats>
float extremeValue(const VoxelArray<float>& cube, float start, Beats beats) {
    const float* cells = cube.data();
    const std::int64_t size = cube.size();
    float best[lanes];
    std::fill(std::begin(best), std::end(best), start);
    std::int64_t i = 0;
    for (; i + lanes <= size; i += lanes)
        for (int j = 0; j < lanes; ++j) best[j] = beats(cells[i + j], best[j]) ? cells[i + j] : best[j];
    for (; i < size; ++i) best[0] = beats(cells[i], best[0]) ? cells[i] : best[0];
    float extreme = start;
    for (float lane : best)
        if (beats(lane, extreme)) extreme = lane;
    return extreme;
}

// Which of the two zeros occur in the cube.
struct ZeroSigns {
    bool positive = false;
    bool negative = false;
};

ZeroSigns zeroSigns(const VoxelArray<float>& cube) {
    const float* cells = cube.data();
    const std::int64_t size = cube.size();
    std::uint32_t positive = 0, negative = 0;
    for (std::int64_t i = 0; i < size; ++i) {
        const std::uint32_t bits = std::bit_cast<std::uint32_t>(cells[i]);
        positive |= static_cast<std::uint32_t>(bits == positiveZeroBits);
        negative |= static_cast<std::uint32_t>(bits == negativeZeroBits);
    }
    return {positive != 0, negative != 0};
}

// The first zero in file order (z outermost, then y, x fastest), for a cube that holds zeros of both signs.
float firstZeroInFileOrder(const VoxelArray<float>& cube) {
    float first = 0;
    std::int64_t firstKey = std::numeric_limits<std::int64_t>::max();
    const int nx = cube.nx(), ny = cube.ny(), nz = cube.nz();
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) {
            const float* row = cube.row(x, y);
            for (int z = 0; z < nz; ++z) {
                if (row[z] != 0) continue;
                const std::int64_t key = (static_cast<std::int64_t>(z) * ny + y) * nx + x;
                if (key < firstKey) {
                    first = row[z];
                    firstKey = key;
                }
                break;  // later zeros of this row come later in the file too
            }
        }
    return first;
}

// What a scan in file order from start gives, replacing the extreme only by a voxel that beats it: the
// first voxel in file order equal to the extreme gives the value, so a zero extreme has the sign of the
// first zero in the file.
template <typename Beats>
float extremeDensity(const VoxelArray<float>& cube, float start, Beats beats) {
    const float extreme = extremeValue(cube, start, beats);
    if (extreme != 0) return extreme;
    const ZeroSigns signs = zeroSigns(cube);
    if (signs.positive != signs.negative) return signs.negative ? -0.0f : 0.0f;
    return firstZeroInFileOrder(cube);
}

}  // namespace

float smallestDensity(const VoxelArray<float>& cube) {
    return extremeDensity(cube, LARGE_VALUE, [](float v, float best) { return v < best; });
}

float largestDensity(const VoxelArray<float>& cube) {
    return extremeDensity(cube, -LARGE_VALUE, [](float v, float best) { return v > best; });
}

float smallestNumber(const VoxelArray<float>& cube) {
    return extremeValue(cube, std::numeric_limits<float>::infinity(), [](float v, float best) { return v < best; });
}

float meanDensityInSinglePrecision(const VoxelArray<float>& cube) {
    float sum = 0;
    file_order::visitVoxels(cube, [&sum](float v) { sum = v + sum; });
    return sum / static_cast<float>(cube.size());
}

// The choice is made on the bits, without a branch, so that the loop vectorises; a voxel that is not
// below 0 (NaN included) keeps its bits.
void shiftNegativeDensities(VoxelArray<float>& cube, float minimum) {
    if (!(minimum < 0)) return;
    float* cells = cube.data();
    const std::int64_t size = cube.size();
    for (std::int64_t i = 0; i < size; ++i) {
        const float v = cells[i];
        const std::uint32_t negative = 0u - static_cast<std::uint32_t>(v < 0);
        const std::uint32_t bits =
            (std::bit_cast<std::uint32_t>(v - minimum) & negative) | (std::bit_cast<std::uint32_t>(v) & ~negative);
        cells[i] = std::bit_cast<float>(bits);
    }
}

void shiftAllDensities(VoxelArray<float>& cube, float minimum) {
    if (!(minimum < 0)) return;
    float* cells = cube.data();
    const std::int64_t size = cube.size();
    for (std::int64_t i = 0; i < size; ++i) cells[i] = cells[i] - minimum;
}

float MRC::minDensity() { return smallestDensity(cube); }
