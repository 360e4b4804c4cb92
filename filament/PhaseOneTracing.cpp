/*
 * Reads seed points, checks that each lies in the map, groups them into Z planes and traces one
 * filament from each seed through the path density. Seeds are sorted by Z and split into planes
 * wherever consecutive Z values differ by more than eight Z voxel sizes. Each plane is then sorted
 * by X, and isFirstFilemantOnPlane marks the seed that opens each plane for later phases. Tracing
 * runs with a maximum X shift of 2, then 3. It reruns with 2 when 2 gave fewer overlapping
 * segments, so the retraced files left on disk come from the better shift.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

#include "filament/FilamentFileAccess.h"
#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"
#include "filament/PathCells.h"
#include "filament/SortOrders.h"
#include "mapcore/output/Failure.h"
#include "mapcore/MRC.h"
#include "mapcore/MarkerFile.h"
#include "mapcore/Truncation.h"

namespace {

const char* const dashLine = "-------------------------------------------";

// positionInFile is zero-based; the message counts seeds from one.
std::string seedOutsideMapMessage(std::size_t positionInFile, const Coordinate& seed) {
    std::ostringstream message;
    message.exceptions(std::ios::badbit);  // cut short, the message would still be printed
    message << "ERROR: seed point " << positionInFile + 1 << " of the seed file (x=" << seed.xCor
            << " y=" << seed.yCor << " z=" << seed.zCor << ") lies outside the map";
    return message.str();
}

}  // namespace

// A seed file that cannot be opened or read ends the run: tracing nothing would look like a successful run.
void MRC::readSeedPointsNTraceFilaments(std::string seedFilename) {
    PointList seeds;
    // A returned message means the file failed, and the run ends before any member is changed.
    if (const std::optional<std::string> failure = appendMarkerFilePoints(seeds, seedFilename)) exitWithError(*failure);
    for (std::size_t k = 0; k < seeds.size(); ++k) {
        Index voxel;
        // Y is cut toward zero before conversion, as tracing does, so this check tests the same
        // voxel the trace starts from.
        getIndexFromCoordinate(seeds[k].xCor, cutTowardZero(seeds[k].yCor), seeds[k].zCor, voxel);
        if (!contains(voxel)) exitWithError(seedOutsideMapMessage(k, seeds[k]));
    }

    std::sort(seeds.begin(), seeds.end(), sortBasedOnZCoord);
    numberOfFilament = static_cast<int>(seeds.size());
    // Both per-filament arrays are resized to the seed count and reset on every call.
    isFirstFilemantOnPlane.assign(seeds.size(), false);
    filamentEndPointDistance.assign(seeds.size(), 0.0f);
    std::cout << "Sorting Seed Points...." << std::endl;
    std::cout << dashLine << std::endl;

    if (!seeds.empty()) isFirstFilemantOnPlane[0] = true;
    // Example: a Z voxel size of 1.5 gives a gap of 12, so seeds at Z 10 and 20 share a plane
    // while seeds at 10 and 25 do not.
    const double planeGap = 8 * getApixZ();
    int planeStart = 0;
    for (int i = 1; i < numberOfFilament; ++i) {
        if (std::fabs(seeds[i].zCor - seeds[i - 1].zCor) > planeGap) {
            std::cout << "Seed Plane: " << planeStart << " " << i - 1 << std::endl;
            // Sorts the plane just closed, [planeStart, i), by X; the last plane is sorted after
            // the loop.
            std::sort(seeds.begin() + planeStart, seeds.begin() + i, sortBasedOnXCoord);
            planeStart = i;
            isFirstFilemantOnPlane[i] = true;
        }
    }
    std::sort(seeds.begin() + planeStart, seeds.end(), sortBasedOnXCoord);

    // Tracing ends at the last row when the direction is 1 and at row 1 otherwise.
    mrcEndY = filamentDirection == 1 ? ny - 1 : 1;
    std::cout << dashLine << std::endl;
    std::cout << "\nTracing start........." << std::endl;
    std::cout << "Phase 1: tracing using only density" << std::endl;

    traceFilamentsWithStepSize(seeds, 2);
    const int overlapsWithWidth2 = cutTowardZero(getNumberOfOverlappingSegments());
    traceFilamentsWithStepSize(seeds, 3);
    const int overlapsWithWidth3 = cutTowardZero(getNumberOfOverlappingSegments());
    // A tie keeps the width-3 trace on disk.
    if (overlapsWithWidth2 < overlapsWithWidth3) traceFilamentsWithStepSize(seeds, 2);

    std::cout << "Phase-1 completed" << std::endl << std::endl;
}

void MRC::traceFilamentsWithStepSize(PointList seeds, int maximumXShiftInBoundngBox) {
    // The density is normalized again at the start of every trace pass.
    normalizeDensity();
    const float yEnd = getCoordinateAtAxisFromIndex(static_cast<float>(mrcEndY), yOrigin,
                                                    static_cast<float>(getApixY()), static_cast<float>(nyStart));
    // Only the first numberOfFilament seeds are traced, even if the list is longer.
    const int seedCount = std::min(numberOfFilament, static_cast<int>(seeds.size()));
    for (int i = 0; i < seedCount; ++i) {
        const Coordinate seed = seeds[i];
        Index startVoxel;
        getIndexFromCoordinate(seed.xCor, cutTowardZero(seed.yCor), seed.zCor, startVoxel);
        Index endVoxel;
        getIndexFromCoordinate(seed.xCor, cutTowardZero(yEnd), seed.zCor, endVoxel);
        endVoxel.zIndex = startVoxel.zIndex;
        mrcBeginY = startVoxel.yIndex;

        setInitialDensity(startVoxel, maxShiftInX);
        // The seed voxel becomes the source of the path search that traceFilament runs.
        markSourceCell(pathDensity, path, startVoxel);

        // The filament starts with the seed's own coordinate.
        PointList filament{seed};
        traceFilament(startVoxel, endVoxel, filament, maximumXShiftInBoundngBox, i);

        const std::string suffix = std::to_string(boundingBoxSizeY) + "_" + std::to_string(i);
        // Both files receive the same points here; the name suffix joins the Y box size and the
        // filament number.
        writeFilamentFile(tracedFilamentFile(i), filament, "Single_Filament_BB_" + suffix, i);
        writeFilamentFile(retracedFilamentFile(i), filament, "Not_Backtracked_Filament_BB_" + suffix, i);
        smoothFilamentWithID(i);
    }
}

// A pair whose second filament holds no point has nothing to overlap with.
float MRC::getNumberOfOverlappingSegments() {
    // The count is kept in 64 bits and returned as a float.
    std::int64_t count = 0;
    for (int i = 0; i + 1 < numberOfFilament; ++i) {
        PointList filamentA;
        readNSortFilamentFromCMM(retracedFilamentFile(i), filamentA);
        PointList filamentB;
        readNSortFilamentFromCMM(retracedFilamentFile(i + 1), filamentB);
        // Skipping an empty B is needed because findXCrspndToY and filamentB.front() both read
        // from B.
        if (filamentB.empty()) continue;
        for (const Coordinate& point : filamentA) {
            float xOnB = 0;
            findXCrspndToY(point.yCor, filamentB, xOnB);
            // Each point of A is tested against B's X at the same Y and against the Z of B's first
            // point.
            if (doesOverlap(point.xCor, point.zCor, xOnB, filamentB.front().zCor)) ++count;
        }
    }
    return static_cast<float>(count);
}
