#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>

#include "mapcore/VoxelArray.h"
#include "membrane/RowSums.h"

// The smallest voxel that is a number; +infinity when there is none. The cells are taken in vector
// lanes; where the smallest is a zero, its sign may differ from a one-by-one scan's, which the
// caller's comparison does not see.
inline float smallestVoxel(const VoxelArray<float>& cube) {
    using row_sums::Lanes;
    using row_sums::lanesPerVector;
    constexpr float none = std::numeric_limits<float>::infinity();
    constexpr int vectorCount = 4;
    Lanes smallest[vectorCount];
    for (Lanes& lanes : smallest) lanes = Lanes{none, none, none, none};
    const float* cells = cube.data();
    std::int64_t i = 0;
    for (; i + vectorCount * lanesPerVector <= cube.size(); i += vectorCount * lanesPerVector)
        for (int v = 0; v < vectorCount; ++v) {
            Lanes values;
            std::memcpy(&values, cells + i + v * lanesPerVector, sizeof values);
            smallest[v] = values < smallest[v] ? values : smallest[v];
        }
    float result = none;
    for (const Lanes& lanes : smallest)
        for (int lane = 0; lane < lanesPerVector; ++lane) result = std::min(result, lanes[lane]);
    for (; i < cube.size(); ++i) result = std::min(result, cells[i]);
    return result;
}

