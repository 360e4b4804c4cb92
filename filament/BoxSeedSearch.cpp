/*
 * Finds seed maxima on one Y section. findCenterOfMass gives a density-weighted centre, and a
 * 200-wide window is built around it, either clipped to the map or taken as it stands once
 * windowBoxesInsideMap confirms its boxes fit. searchBoxes then sweeps that window with 11 by 11
 * boxes and hands each box's densest admitted voxel to the listener. Each next box starts 7 past
 * the last maximum's X and each next row 7 past the first box's maximum Z, so the boxes follow the
 * density. exitUnlessSectionInMap guards a section index before any reading.
 */
#include "filament/BoxSeedSearch.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <sstream>
#include <string>

#include "mapcore/output/Failure.h"
#include "mapcore/Truncation.h"

namespace {

// The window spans the centre minus 100 up to the centre plus 100 on X and on Z.
constexpr int windowHalfWidth = 100;
constexpr int boxSize = 15;
constexpr int boxReach = boxSize / 2 + 3;  // a box covers its start to start + 10
constexpr int boxStep = boxSize / 2;       // the next box starts 7 beyond the maximum just found

// The value is clamped while still 64-bit, so the narrowing cast always receives a number in [low,
// high].
int clamped(std::int64_t value, int low, int high) {
    return static_cast<int>(std::clamp<std::int64_t>(value, low, high));
}

// Later boxes of a row admit only a narrow Z band that follows the previous box's maximum.
bool admittedInLaterBox(int z, int prevZ, int zStart) {
    // For example, with zStart 20 and prevZ 25, only z from 24 to 29 is admitted.
    return z <= prevZ + 4 && z > prevZ - 3 && z < zStart + 10 && z > zStart + 3;
}

}  // namespace

// Low limits are clamped to [0, n]; high limits are only capped at n, with no floor. For example,
// cx 30 with nx 50 gives X limits 0 and 50.
SearchWindow clippedWindowAround(int cx, int cz, int nx, int nz) {
    const std::int64_t x = cx;
    const std::int64_t z = cz;
    return {clamped(x - windowHalfWidth, 0, nx), clamped(x + windowHalfWidth, INT_MIN, nx),
            clamped(z - windowHalfWidth, 0, nz), clamped(z + windowHalfWidth, INT_MIN, nz)};
}

SearchWindow windowAround(int cx, int cz) {
    const std::int64_t x = cx;
    const std::int64_t z = cz;
    // The sums are taken in 64 bits, so a centre near the int limit still yields the exact limits.
    return {x - windowHalfWidth, x + windowHalfWidth, z - windowHalfWidth, z + windowHalfWidth};
}

// A box's voxels reach at most 100 - 15 - 1 + 10 = 94 beyond the centre.
bool windowBoxesInsideMap(int cx, int cz, int nx, int nz) {
    constexpr int farthestReach = windowHalfWidth - boxSize - 1 + boxReach;
    const auto axisInside = [](std::int64_t centre, int n) {
        // The window's first column must be at least 0, and its farthest box voxel must lie below
        // n.
        return centre - windowHalfWidth >= 0 && centre + farthestReach < n;
    };
    return axisInside(cx, nx) && axisInside(cz, nz);
}

bool searchBoxes(const VoxelArray<float>& cube, int y, const SearchWindow& window, const BoxSearchListener& listener) {
    // Starts are compared in 64 bits: a start plus a box passes the int limit on a map reaching near it.
    for (std::int64_t rowStart = window.zFirst; rowStart + boxSize < window.zEnd;) {
        const int zStart = static_cast<int>(rowStart);
        listener.rowStarted(zStart);
        // A row in which no box starts moves on by a whole box.
        std::int64_t nextRowZStart = rowStart + boxSize;
        int prevZ = 0;
        for (std::int64_t boxStart = window.xFirst; boxStart + boxSize < window.xEnd;) {
            const int xStart = static_cast<int>(boxStart);
            const bool firstBox = boxStart == window.xFirst;
            // Only densities above -LARGE_VALUE can be picked; ties keep the first voxel seen,
            // which has the lowest x, then the lowest z.
            float best = -LARGE_VALUE;
            bool found = false;
            Index bestVoxel{};
            for (int x = xStart; x <= xStart + boxReach; ++x) {
                const float* cells = cube.row(x, y);
                for (int z = zStart; z <= zStart + boxReach; ++z) {
                    // In a row's first box every voxel competes; later boxes admit only the band
                    // near the previous maximum.
                    if (cells[z] > best && (firstBox || admittedInLaterBox(z, prevZ, zStart))) {
                        best = cells[z];
                        bestVoxel = Index(x, y, z);
                        found = true;
                        if (listener.bestUpdated) listener.bestUpdated(bestVoxel);
                    }
                }
            }
            if (!found) return false;
            listener.boxFinished(xStart, zStart, bestVoxel);
            // Only the first box of a row decides where the next row starts; the maximum's Z is at
            // least zStart, so rows advance by at least 7.
            if (firstBox) nextRowZStart = std::int64_t{bestVoxel.zIndex} + boxStep;
            prevZ = bestVoxel.zIndex;
            // For example, a maximum at x 40 starts the next box at 47; since the maximum's X is
            // at least xStart, every box moves on by at least 7.
            boxStart = std::int64_t{bestVoxel.xIndex} + boxStep;
        }
        rowStart = nextRowZStart;
    }
    return true;
}

void exitUnlessSectionInMap(int y, int ny) {
    if (y >= 0 && y < ny) return;
    exitWithError("Y index " + std::to_string(y) + " lies outside the map, whose sections are 0 to " +
                  std::to_string(ny - 1));
}

void MRC::findCenterOfMass(int yIndex, int& centerX, int& centerZ) {
    exitUnlessSectionInMap(yIndex, ny);
    float total = 0;
    float sumX = 0;
    float sumZ = 0;
    for (int x = 0; x < nx; ++x) {
        const float* cells = cube.row(x, yIndex);
        for (int z = 0; z < nz; ++z) {
            total += cells[z];
            // Positions are weighted as x + 1 and z + 1, so density lying only at x 4 gives a
            // quotient of 5.
            sumX += static_cast<float>(x + 1) * cells[z];
            sumZ += static_cast<float>(z + 1) * cells[z];
        }
    }
    // Both quotients are computed before the check so that the message can show them.
    const float quotientX = sumX / total;
    const float quotientZ = sumZ / total;
    // A total of zero, or densities whose sums yield an infinite or undefined centre, ends the
    // run.
    if (total == 0 || !std::isfinite(quotientX) || !std::isfinite(quotientZ)) {
        std::ostringstream message;
        message.exceptions(std::ios::badbit);  // cut short, the message would still be printed
        message << "Section " << yIndex << " has no centre of mass (total density " << total << ", centre "
                << quotientX << ", " << quotientZ << "): no seed can be found";
        exitWithError(message.str());
    }
    centerX = cutTowardZero(quotientX);
    centerZ = cutTowardZero(quotientZ);
    std::cout << "centerX: " << centerX << " " << " centerZ: " << centerZ << std::endl;
}
