#include <cstdint>
#include <limits>

#include "filament/PathCells.h"
#include "filament/PathRowStep.h"
#include "filament/TraceDirection.h"
#include "mapcore/MRC.h"
#include "mapcore/TiledRow.h"

void MRC::resetPathDensity(Index voxel, int windowSizeInX) {
    clearPathCells(pathDensity, path, spanAround(voxel.xIndex, windowSizeInX), {0, std::int64_t{ny} - 1},
                   spanAround(voxel.zIndex, 1));
}

void MRC::setInitialPathDensity(Index voxel, int windowSizeInX) { resetPathDensity(voxel, windowSizeInX); }

// A voxel outside the map has no density to average: its mean is NaN, which no comparison takes.
void MRC::averageDensityAlongZ(Index index, float& avgDensity) {
    if (index.xIndex < 0 || index.xIndex >= nx || index.yIndex < 0 || index.yIndex >= ny) {
        avgDensity = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    const AxisSpan sections = clippedTo(spanAround(index.zIndex, 2), nz);
    if (sections.first > sections.last) {
        avgDensity = std::numeric_limits<float>::quiet_NaN();
        return;
    }
    avgDensity = zAverage(cube, index.xIndex, index.yIndex, index.zIndex);
}

void MRC::averageDensityOnMultipleZPlane(Index index, float& avgDensity) { averageDensityAlongZ(index, avgDensity); }

void MRC::findMaxDenseVoxelFromTopRow(Index& voxel, int xWindowSizeLeft, int xWindowSizeRight, int boundinBoxSize,
                                      float& avgDensityinBoundingBox) {
    float maximum = -LARGE_VALUE;
    if (voxel.yIndex >= 0 && voxel.yIndex < ny && voxel.zIndex >= 0 && voxel.zIndex < nz) {
        const AxisSpan columns = clippedTo(
            {std::int64_t{voxel.xIndex} - xWindowSizeLeft, std::int64_t{voxel.xIndex} + xWindowSizeRight}, nx);
        const int y = voxel.yIndex;
        const int z = voxel.zIndex;
        TiledRowReader<float> densities(pathDensity, y, z);
        for (std::int64_t i = columns.first; i <= columns.last; ++i) {
            const float value = densities[static_cast<int>(i)];
            if (value > maximum) {
                maximum = value;
                voxel.xIndex = static_cast<int>(i);
            }
        }
    }
    avgDensityinBoundingBox = maximum / static_cast<float>(boundinBoxSize);
}

// Every move from row y into row y + d ends in a destination column j of the corridor; its candidates
// come from the sources j - 1, j, j + 1 in ascending order, exactly as a sweep over the sources in
// ascending order offers them, so each destination is settled at once with its Z average taken once
// (advancePathRow).
void MRC::findNextReferenceVoxel(Index refvoxel, Index& newRefVoxel, int stepSize, int xShift,
                                 float& avgDensityinBoundingBox) {
    const int d = traceDirection();
    const std::int64_t target = std::int64_t{refvoxel.yIndex} + std::int64_t{stepSize} * d;
    const bool referenceInside = refvoxel.yIndex >= 0 && refvoxel.yIndex < ny && refvoxel.zIndex >= 0 &&
                                 refvoxel.zIndex < nz;
    if (target >= ny || target < 0 || (d != 1 && d != -1) || !referenceInside) {
        newRefVoxel.xIndex = -1;
        avgDensityinBoundingBox = -LARGE_VALUE;
        return;
    }

    const int z = refvoxel.zIndex;
    const AxisSpan corridor = clippedTo(spanAround(refvoxel.xIndex, xShift), nx);
    for (int y = refvoxel.yIndex; y != target; y += d) advancePathRow(cube, pathDensity, path, corridor, y, y + d, z);

    newRefVoxel = Index(refvoxel.xIndex, static_cast<int>(target), z);
    findMaxDenseVoxelFromTopRow(newRefVoxel, xShift, xShift, stepSize, avgDensityinBoundingBox);
}
