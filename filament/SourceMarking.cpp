#include "filament/PathCells.h"
#include "mapcore/MRC.h"

namespace {

// Rows cleared on each side of the reference row before a step, whatever the step size.
constexpr int boundingBoxHalfHeight = 35;

}  // namespace

void MRC::setInitialDensity(Index voxel, int windowSizeInX) {
    resetPathDensity(voxel, windowSizeInX);
    markSourceCell(pathDensity, path, voxel);
}

void MRC::resetDensityOfBoundingBox(Index voxel, int windowSizeInX) {
    clearPathCells(pathDensity, path, spanAround(voxel.xIndex, windowSizeInX),
                   spanAround(voxel.yIndex, boundingBoxHalfHeight), spanAround(voxel.zIndex, 1));
    markSourceCell(pathDensity, path, voxel);
}
