#include "membrane/MembraneTracing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <iostream>

#include "filament/PathCells.h"
#include "filament/SortOrders.h"
#include "mapcore/Truncation.h"
#include "membrane/MembraneSettings.h"

namespace {

constexpr int stepSizeAlongY = 21;
constexpr int corridorHalfWidth = 30;

// The band clear of a step, limited to the rows from the reference row to the step's target row: a
// step reads no other row, and every later step clears its own rows before it reads them, so the
// traces are those of a clear over every row of the map at a fraction of the cost.
void clearRowsOfStep(TiledVoxelArray<float>& pathDensity, TiledVoxelArray<int>& path, const Index& refVoxel,
                     int windowSizeInX, int direction) {
    const std::int64_t target = std::int64_t{refVoxel.yIndex} + std::int64_t{stepSizeAlongY} * direction;
    clearPathCells(pathDensity, path, spanAround(refVoxel.xIndex, windowSizeInX),
                   {std::min<std::int64_t>(refVoxel.yIndex, target), std::max<std::int64_t>(refVoxel.yIndex, target)},
                   spanAround(refVoxel.zIndex, 1));
}

}  // namespace

void traceNWriteMembraneCluster(MRC& map, const PointList& seedpoints, int arcID, const std::string& outputDirectory) {
    membraneOutputFilenameFinal = outputDirectory;
    std::vector<PointList> membraneSegment;
    map.readSeedPointsNTraceMembrane(seedpoints, membraneSegment);
    map.fixNWriteMembrane(membraneSegment, arcID);
}

void MRC::readSeedPointsNTraceMembrane(PointList seedpoints, std::vector<PointList>& membraneSegment) {
    std::sort(seedpoints.begin(), seedpoints.end(), sortBasedOnZCoord);
    std::sort(seedpoints.begin(), seedpoints.end(), sortBasedOnYCoord);
    const PointList seeds = seedpoints;
    const int mrcEndY = membraneDirection == Ascending ? ny - 1 : 0;

    std::cout << "-------------------------------------------" << std::endl;
    std::cout << "\nTracing start.........\n";
    // Allocated once per map: every cell a step reads is reset around its reference voxel first.
    allocatePathArrays();
    std::printf("Phase 1: tracing using only density\n");
    traceMembraneSegmentWithStepSize(seeds, corridorHalfWidth, mrcEndY, membraneSegment);
    std::printf("Phase-1 completed.\n\n");
}

void MRC::traceMembraneSegmentWithStepSize(PointList seedpoints, int maximumXShiftInBoundngBox, int endIndexY,
                                           std::vector<PointList>& membraneSegment) {
    normalizeDensity();
    const float yCoordEnd = getCoordinateAtAxisFromIndex(static_cast<float>(endIndexY), yOrigin,
                                                         static_cast<float>(getApixY()), static_cast<float>(nyStart));
    for (std::size_t k = 0; k < seedpoints.size(); ++k) {
        const Coordinate& seed = seedpoints[k];
        Index seedVoxel;
        Index endVoxel;
        getIndexFromCoordinate(seed.xCor, cutTowardZero(seed.yCor), seed.zCor, seedVoxel);
        getIndexFromCoordinate(seed.xCor, cutTowardZero(yCoordEnd), seed.zCor, endVoxel);
        endVoxel.zIndex = seedVoxel.zIndex;

        PointList filamentPath;
        if (!contains(seedVoxel)) {
            std::cout << "Seed point outside the map: " << seed.xCor << " " << seed.yCor << " " << seed.zCor
                      << std::endl;
            membraneSegment.push_back(filamentPath);
            continue;
        }
        // Every cell a step reads it clears first, so no seed reads what an earlier one left: dropping
        // those cells keeps the path arrays at the size of one trace.
        clearAllPathCells(pathDensity, path);
        setInitialPathDensity(seedVoxel, 2 * maximumXShiftInBoundngBox);
        markSourceCell(pathDensity, path, seedVoxel);
        filamentPath.push_back(seed);
        traceFilament(seedVoxel, endVoxel, filamentPath, maximumXShiftInBoundngBox, static_cast<int>(k));
        membraneSegment.push_back(filamentPath);
    }
}

// The membrane step loop: no bounding box, no turn damping; the point of the last step reached is dropped.
void MRC::traceFilament(Index startVoxel, Index endVoxel, PointList& maxDensityVoxels, int maximumXShiftInBoundngBox,
                        int) {
    Index refVoxel = startVoxel;
    while (!((membraneDirection == Ascending && refVoxel.yIndex > endVoxel.yIndex) ||
             (membraneDirection == Descending && refVoxel.yIndex < endVoxel.yIndex))) {
        clearRowsOfStep(pathDensity, path, refVoxel, 2 * maximumXShiftInBoundngBox, membraneDirection);
        markSourceCell(pathDensity, path, refVoxel);
        Index newRefvoxelSize20 = refVoxel;
        float avgDensitySize20 = 0;
        findNextReferenceVoxel(refVoxel, newRefvoxelSize20, stepSizeAlongY, maximumXShiftInBoundngBox,
                               avgDensitySize20);
        refVoxel = newRefvoxelSize20;
        if (refVoxel.xIndex == -1) break;
        Coordinate reached;
        getCoordinateFromIndex(refVoxel.xIndex, refVoxel.yIndex, refVoxel.zIndex, reached);
        maxDensityVoxels.push_back(reached);
    }
    if (!maxDensityVoxels.empty()) maxDensityVoxels.pop_back();
}

