#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "mapcore/VoxelArray.h"

// The coverage box around a voxel of a section and the counts that a section's boxes share.

namespace coverage {

// The box of the coverage around a voxel: X from -3 to +2 and Z from -5 to +4.
inline constexpr int belowX = 3, aboveX = 2;
inline constexpr int belowZ = 5, aboveZ = 4;
inline constexpr int boxColumns = (belowX + aboveX + 1) * (belowZ + aboveZ + 1);

// Inclusive bounds along one axis, clipped to the map: positions outside it are not counted.
struct AxisRange {
    int first;
    int last;
};

inline AxisRange clippedToAxis(std::int64_t first, std::int64_t last, int extent) {
    return {static_cast<int>(std::max<std::int64_t>(first, 0)),
            static_cast<int>(std::min<std::int64_t>(last, std::int64_t{extent} - 1))};
}

// The rows of the coverage box of a voxel in row yIndex: for direction -1 the stepAlongY + 1 rows
// from yIndex down, otherwise the rows from yIndex up to yIndex + stepAlongY * direction - 1.
inline AxisRange boxRows(int yIndex, int stepAlongY, int direction, int ny) {
    const std::int64_t yFirst = direction == -1 ? std::int64_t{yIndex} - stepAlongY : yIndex;
    const std::int64_t yLast =
        direction == -1 ? yIndex : yIndex + static_cast<std::int64_t>(stepAlongY) * direction - 1;
    return clippedToAxis(yFirst, yLast, ny);
}

inline AxisRange boxColumnsX(int xIndex, int nx) {
    return clippedToAxis(std::int64_t{xIndex} - belowX, std::int64_t{xIndex} + aboveX, nx);
}

inline AxisRange boxColumnsZ(int zIndex, int nz) {
    return clippedToAxis(std::int64_t{zIndex} - belowZ, std::int64_t{zIndex} + aboveZ, nz);
}

// The count of a coverage box over the box of 6 x 10 columns that stepAlongY rows make full.
inline float ratio(std::int64_t count, int stepAlongY) {
    return static_cast<float>(count) / static_cast<float>(std::int64_t{stepAlongY} * boxColumns);
}

// For every column (x, z), how many voxels of the given rows lie strictly above a threshold. The
// coverage boxes of a section share their rows, so a box adds up 6 x 10 column counts instead of
// testing every voxel; neighbouring z are counted together in vector lanes.
class ColumnCounts {
public:
    ColumnCounts(int nx, int nz) : nx_(nx), nz_(nz), counts_(static_cast<std::size_t>(nx) * nz) {}

    void countAbove(const VoxelArray<float>& cube, AxisRange rows, float threshold) {
        std::fill(counts_.begin(), counts_.end(), 0);
        for (int x = 0; x < nx_; ++x) {
            std::int32_t* counts = counts_.data() + static_cast<std::size_t>(x) * nz_;
            for (int y = rows.first; y <= rows.last; ++y) {
                const float* row = cube.row(x, y);
                for (int z = 0; z < nz_; ++z) counts[z] += row[z] > threshold ? 1 : 0;
            }
        }
    }

    // The voxels above the threshold in the coverage box of the voxel at (xIndex, zIndex).
    std::int64_t boxCount(int xIndex, int zIndex) const {
        const AxisRange xs = boxColumnsX(xIndex, nx_), zs = boxColumnsZ(zIndex, nz_);
        std::int64_t count = 0;
        for (int x = xs.first; x <= xs.last; ++x)
            for (int z = zs.first; z <= zs.last; ++z) count += counts_[static_cast<std::size_t>(x) * nz_ + z];
        return count;
    }

private:
    int nx_;
    int nz_;
    std::vector<std::int32_t> counts_;
};

}  // namespace coverage
