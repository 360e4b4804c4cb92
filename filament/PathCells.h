#pragma once

#include <algorithm>
#include <cstdint>

#include "mapcore/MRC.h"

// An inclusive span of indices along one axis, possibly reaching beyond the map.
struct AxisSpan {
    std::int64_t first;
    std::int64_t last;
};

inline AxisSpan spanAround(int centre, std::int64_t halfWidth) { return {centre - halfWidth, centre + halfWidth}; }

// The part of the span that lies in [0, extent).
inline AxisSpan clippedTo(AxisSpan span, int extent) {
    return {std::max<std::int64_t>(span.first, 0), std::min<std::int64_t>(span.last, std::int64_t{extent} - 1)};
}

// Clears pathDensity and path over the box, skipping every column, row and section outside the arrays.
inline void clearPathCells(VoxelArray<float>& pathDensity, VoxelArray<int>& path, AxisSpan columns, AxisSpan rows,
                           AxisSpan sections) {
    if (!path.hasShape(pathDensity.nx(), pathDensity.ny(), pathDensity.nz())) return;
    const AxisSpan xs = clippedTo(columns, pathDensity.nx());
    const AxisSpan ys = clippedTo(rows, pathDensity.ny());
    const AxisSpan zs = clippedTo(sections, pathDensity.nz());
    if (zs.first > zs.last) return;
    for (std::int64_t x = xs.first; x <= xs.last; ++x)
        for (std::int64_t y = ys.first; y <= ys.last; ++y) {
            float* densities = pathDensity.row(static_cast<int>(x), static_cast<int>(y));
            int* parents = path.row(static_cast<int>(x), static_cast<int>(y));
            std::fill(densities + zs.first, densities + zs.last + 1, static_cast<float>(VOEXL_PATH_DENSITY));
            std::fill(parents + zs.first, parents + zs.last + 1, VOXEL_PARENT);
        }
}

// Makes the voxel the source of the next search; a voxel outside the arrays is not marked.
inline void markSourceCell(VoxelArray<float>& pathDensity, VoxelArray<int>& path, const Index& voxel) {
    if (!path.hasShape(pathDensity.nx(), pathDensity.ny(), pathDensity.nz())) return;
    if (voxel.xIndex < 0 || voxel.xIndex >= pathDensity.nx() || voxel.yIndex < 0 ||
        voxel.yIndex >= pathDensity.ny() || voxel.zIndex < 0 || voxel.zIndex >= pathDensity.nz())
        return;
    pathDensity(voxel.xIndex, voxel.yIndex, voxel.zIndex) = SOURCE_VOXEL_PATH_DENSITY;
    path(voxel.xIndex, voxel.yIndex, voxel.zIndex) = SOURCE_VOXEL_PARENT;
}
