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
inline void clearPathCells(TiledVoxelArray<float>& pathDensity, TiledVoxelArray<int>& path, AxisSpan columns,
                           AxisSpan rows, AxisSpan sections) {
    if (!path.hasShape(pathDensity.nx(), pathDensity.ny(), pathDensity.nz())) return;
    const AxisSpan xs = clippedTo(columns, pathDensity.nx());
    const AxisSpan ys = clippedTo(rows, pathDensity.ny());
    const AxisSpan zs = clippedTo(sections, pathDensity.nz());
    const auto fill = [&](auto& cells, auto value) {
        cells.fillBox(static_cast<int>(xs.first), static_cast<int>(xs.last), static_cast<int>(ys.first),
                      static_cast<int>(ys.last), static_cast<int>(zs.first), static_cast<int>(zs.last), value);
    };
    fill(pathDensity, static_cast<float>(VOEXL_PATH_DENSITY));
    fill(path, VOXEL_PARENT);
}

// Clears every cell of both path arrays.
inline void clearAllPathCells(TiledVoxelArray<float>& pathDensity, TiledVoxelArray<int>& path) {
    pathDensity.fill(static_cast<float>(VOEXL_PATH_DENSITY));
    path.fill(VOXEL_PARENT);
}

// Makes the voxel the source of the next search; a voxel outside the arrays is not marked.
inline void markSourceCell(TiledVoxelArray<float>& pathDensity, TiledVoxelArray<int>& path, const Index& voxel) {
    if (!path.hasShape(pathDensity.nx(), pathDensity.ny(), pathDensity.nz())) return;
    if (voxel.xIndex < 0 || voxel.xIndex >= pathDensity.nx() || voxel.yIndex < 0 ||
        voxel.yIndex >= pathDensity.ny() || voxel.zIndex < 0 || voxel.zIndex >= pathDensity.nz())
        return;
    pathDensity.set(voxel.xIndex, voxel.yIndex, voxel.zIndex, SOURCE_VOXEL_PATH_DENSITY);
    path.set(voxel.xIndex, voxel.yIndex, voxel.zIndex, SOURCE_VOXEL_PARENT);
}
