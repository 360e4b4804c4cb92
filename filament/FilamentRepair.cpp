#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

#include "filament/FilamentFileAccess.h"
#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"
#include "filament/PathCells.h"
#include "filament/PathRowStep.h"
#include "filament/SortOrders.h"
#include "mapcore/MRC.h"
#include "mapcore/TiledRow.h"
#include "mapcore/Truncation.h"

namespace {

struct ColumnRange {
    int first;
    int last;  // inclusive; first > last when no column is left
};

// Columns first..last clipped to [0, size); computed wide so that windows around any column stay defined.
ColumnRange clippedColumns(std::int64_t first, std::int64_t last, int size) {
    return {static_cast<int>(std::max<std::int64_t>(first, 0)),
            static_cast<int>(std::min<std::int64_t>(last, static_cast<std::int64_t>(size) - 1))};
}

bool inRange(std::int64_t value, int size) { return value >= 0 && value < size; }

bool rowLiesInMap(const TiledVoxelArray<float>& cells, std::int64_t row, int section) {
    return inRange(row, cells.ny()) && inRange(section, cells.nz());
}

// Clears the columns of one row and section of both path arrays.
void clearRowOfWindow(MRC& map, ColumnRange window, int row, int section) {
    clearPathCells(map.pathDensity, map.path, {window.first, window.last}, {row, row}, {section, section});
}

// The retrace stops 10 rows before the end row.
bool rowBeforeEndRow(std::int64_t row, int endRow, int direction) {
    if (direction == 1) return row < static_cast<std::int64_t>(endRow) - 10;
    return row > static_cast<std::int64_t>(endRow) + 10;
}

// One row of the retrace's dynamic programming: every column of the window in row is a source for
// its neighbouring columns of the window in row + direction, then is cleared. Within a destination the
// sources come in ascending order whichever loop comes outside, so the path search's row serves.
void advanceOneRow(MRC& map, std::int64_t first, std::int64_t last, int row, int direction, int section) {
    if (!rowLiesInMap(map.pathDensity, row, section)) return;
    const int nextRow = row + direction;
    const ColumnRange window = clippedColumns(first, last, map.pathDensity.nx());
    if (inRange(nextRow, map.pathDensity.ny()))
        advancePathRow(map.cube, map.pathDensity, map.path, {window.first, window.last}, row, nextRow, section);
    else
        clearRowOfWindow(map, window, row, section);
}

// The retrace first moves to one side only: side -1 toward larger X, any other side toward smaller X.
void firstWindowOfSide(int side, int& left, int& right) {
    left = side == -1 ? 0 : 4;
    right = side == -1 ? 4 : 0;
}

// The side of a retrace after a re-check: for the first filament of a plane, or against the next
// filament, a divergence opens toward larger X and an overlap toward smaller X; against the previous
// filament the two swap.
int sideAfterDiversion(bool firstOnPlane, FilamentComparisonOrder order) {
    if (firstOnPlane) return -1;
    return order == PreviousFilament ? 1 : -1;
}

int sideAfterOverlap(bool firstOnPlane, FilamentComparisonOrder order) {
    if (firstOnPlane) return 1;
    return order == PreviousFilament ? -1 : 1;
}

}  // namespace

// An empty filament has no start or end to retrace between: below the depth limit it is left as it is.
void MRC::fixAllFilament(float restartY, PointList filamentA, PointList filamentB, int depth, int side,
                         FilamentComparisonOrder order, int id) {
    if (depth > numberOfIterationToFixFilament) {
        writeFilamentFile(retracedFilamentFile(id), filamentA,
                          "failed_backtracked_Filament_BB(10)_" + std::to_string(id), id);
        smoothFilamentWithID(id);
        return;
    }
    if (filamentA.empty()) return;

    const int direction = filamentDirection;
    const Coordinate first = filamentA.front();
    float y = restartY;
    if (direction == -1 && y >= first.yCor) y = static_cast<float>(first.yCor - getApixY());
    if (direction == 1 && y <= first.yCor) y = static_cast<float>(first.yCor + getApixY());

    Coordinate start;
    findXCrspndToY(y, filamentA, start.xCor);
    start.yCor = y;
    start.zCor = static_cast<float>(first.zCor + 0.5);
    Index startVoxel;
    getIndexFromCoordinate(start.xCor, cutTowardZero(y), start.zCor, startVoxel);

    const Coordinate end = filamentA.back();
    Index endVoxel;
    getIndexFromCoordinate(end.xCor, cutTowardZero(end.yCor + 0.5), end.zCor, endVoxel);
    endVoxel.zIndex = startVoxel.zIndex;

    int left = 0;
    int right = 0;
    firstWindowOfSide(side, left, right);

    PointList newPiece{start};
    setInitialDensity(startVoxel, maxShiftInX);
    retraceFilament(startVoxel, startVoxel, endVoxel, newPiece, left, right, depth + 1);
    filamentEndPointDistance[id] = std::fabs(newPiece.back().xCor - end.xCor);
    newPiece.push_back(end);

    PointList keptPiece;
    getPathBeforeIntersection(y, filamentA, keptPiece);
    PointList merged;
    mergePath(keptPiece, newPiece, merged);
    std::sort(merged.begin(), merged.end(), sortBasedOnYCoord);

    const bool firstOnPlane = isFirstFilemantOnPlane[id];
    bool found = false;
    float nextRestartY = 0;
    checkDiversion(merged, filamentB, found, nextRestartY);
    if (found) {
        fixAllFilament(nextRestartY, merged, filamentB, depth + 1, sideAfterDiversion(firstOnPlane, order), order, id);
        return;
    }
    checkOverlapping(merged, filamentB, found, nextRestartY);
    if (found) {
        fixAllFilament(nextRestartY, merged, filamentB, depth + 1, sideAfterOverlap(firstOnPlane, order), order, id);
        return;
    }
    writeFilamentFile(retracedFilamentFile(id), merged, "backtracked_Filament_BB(10)_" + std::to_string(id), id);
    smoothFilamentWithID(id);
}

void MRC::retraceFilament(Index sourceVoxel, Index startVoxel, Index endVoxel, PointList& filament, int left,
                          int right, int depth) {
    const int direction = filamentDirection;
    int x = startVoxel.xIndex;
    int row = startVoxel.yIndex;
    int counter = 0;
    int threshold = 5 * depth + 100;
    while (rowBeforeEndRow(row, endVoxel.yIndex, direction)) {
        if (counter > threshold) {
            counter = 0;
            Index pick(x, row, startVoxel.zIndex);
            findMaxDenseVoxelFromRow(pick, left, right);
            x = pick.xIndex;
            Coordinate picked;
            getCoordinateFromIndex(pick.xIndex, pick.yIndex, pick.zIndex, picked);
            filament.push_back(picked);
            left = 2;
            right = 2;
            threshold = 2 * depth + 20;
        }
        advanceOneRow(*this, static_cast<std::int64_t>(x) - left, static_cast<std::int64_t>(x) + right, row, direction,
                      sourceVoxel.zIndex);
        row += direction;
        ++counter;
    }
    resetPathDensity(Index(x, sourceVoxel.yIndex, sourceVoxel.zIndex), maxShiftInX);
}

void MRC::findMaxDenseVoxelFromRow(Index& voxel, int left, int right) {
    if (!rowLiesInMap(pathDensity, voxel.yIndex, voxel.zIndex)) return;
    const int row = voxel.yIndex;
    const int section = voxel.zIndex;
    const std::int64_t oldX = voxel.xIndex;

    float best = -LARGE_VALUE;
    const ColumnRange window = clippedColumns(oldX - left, oldX + right, pathDensity.nx());
    TiledRowReader<float> densities(pathDensity, row, section);
    for (int column = window.first; column <= window.last; ++column) {
        if (densities[column] > best) {
            best = densities[column];
            voxel.xIndex = column;
        }
    }

    clearRowOfWindow(*this, clippedColumns(oldX - maxShiftInX, oldX + maxShiftInX, pathDensity.nx()), row, section);

    markSourceCell(pathDensity, path, voxel);
}

void MRC::getPathBeforeIntersection(float y, PointList filament, PointList& out) {
    std::sort(filament.begin(), filament.end(), sortBasedOnYCoord);
    for (const Coordinate& point : filament) {
        const bool afterY = filamentDirection == 1 ? point.yCor > y : point.yCor < y;
        if (afterY) break;
        out.push_back(point);
    }
    std::sort(out.begin(), out.end(), sortBasedOnYCoord);
}

void MRC::mergePath(PointList first, PointList second, PointList& out) {
    out.insert(out.end(), first.begin(), first.end());
    out.insert(out.end(), second.begin(), second.end());
}
