#pragma once

#include <algorithm>
#include <cstdint>

#include "filament/PathCells.h"
#include "mapcore/MRC.h"
#include "mapcore/TiledRow.h"

// The mean of the cube at column x, row y over the sections z - 2 to z + 2 that lie in the map, summed
// in float in ascending order; (x, y) must lie in the map and z within two sections of it.
inline float zAverage(const VoxelArray<float>& cube, int x, int y, int z) {
    const AxisSpan sections = clippedTo(spanAround(z, 2), cube.nz());
    const float* densities = cube.row(x, y);
    float sum = 0;
    for (std::int64_t k = sections.first; k <= sections.last; ++k) sum += densities[k];
    return sum / static_cast<float>(sections.last - sections.first + 1);
}

// One row of the path search's dynamic programming, from row y into row next (y + 1 or y - 1, both in
// the map) in section z over the columns of the corridor (inside the map): every destination column j
// takes the best of its old value and of the corridor's sources j - 1, j, j + 1 in ascending order,
// each plus the Z average of the destination, an equal candidate replacing the value; then the
// corridor's cells of row y are cleared. The averages of a run of destinations are taken before their
// candidates, so that the cube rows they read are fetched together.
inline void advancePathRow(const VoxelArray<float>& cube, TiledVoxelArray<float>& pathDensity,
                           TiledVoxelArray<int>& path, AxisSpan corridor, int y, int next, int z) {
    constexpr int runLength = 64;
    float weights[runLength];
    TiledRowReader<float> sources(pathDensity, y, z);
    TiledRowWriter<float> densities(pathDensity, next, z);
    TiledRowWriter<int> parents(path, next, z);
    for (std::int64_t runStart = corridor.first; runStart <= corridor.last; runStart += runLength) {
        const std::int64_t runEnd = std::min(runStart + runLength - 1, corridor.last);
        for (std::int64_t j = runStart; j <= runEnd; ++j)
            weights[j - runStart] = zAverage(cube, static_cast<int>(j), next, z);
        for (std::int64_t j = runStart; j <= runEnd; ++j) {
            const int column = static_cast<int>(j);
            const float weight = weights[j - runStart];
            float value = densities[column];
            int parent = parents[column];
            const std::int64_t lastSource = std::min(j + 1, corridor.last);
            for (std::int64_t i = std::max(j - 1, corridor.first); i <= lastSource; ++i) {
                const float candidate = weight + sources[static_cast<int>(i)];
                if (value <= candidate) {
                    value = candidate;
                    parent = static_cast<int>(i);
                }
            }
            densities[column] = value;
            parents[column] = parent;
        }
    }
    clearPathCells(pathDensity, path, corridor, {y, y}, {z, z});
}
