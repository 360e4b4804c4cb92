/*
 * Converts between voxel indices and map coordinates per axis: coordinate = (start + index) *
 * pixel size + origin, the pixel size being the axis length over its sampling count.
 */
#include <cstdint>

#include "mapcore/MRC.h"
#include "mapcore/Truncation.h"

double MRC::getApixX() const { return xLength / static_cast<float>(mx); }
double MRC::getApixY() const { return yLength / static_cast<float>(my); }
double MRC::getApixZ() const { return zLength / static_cast<float>(mz); }

float MRC::getCoordinateAtAxisFromIndex(float IndexAtAxis, float originAtAxis, float Api, float startAtAxis) {
    return (startAtAxis + IndexAtAxis) * Api + originAtAxis;
}

// The inverse of the line above before cutTowardZero: with start 10, pixel size 2 and origin 1,
// coordinate 31 gives 5, as index 5 gives 31.
int MRC::getIndexAtAxisFromCoordinate(float CoordAtAxis, float originAtAxis, float Api, float startAtAxis) {
    return cutTowardZero(((CoordAtAxis - originAtAxis) / Api) - startAtAxis);
}

void MRC::getIndexFromCoordinate(float xCoord, int yCoord, float zCoord, Index& seedIndex) {
    const double dx = xCoord - xOrigin;
    seedIndex.xIndex = cutTowardZero(dx / getApixX() - nxStart);
    // The Y coordinate arrives as an int and is turned into float before the double arithmetic.
    const double dy = static_cast<float>(yCoord) - yOrigin;
    seedIndex.yIndex = cutTowardZero(dy / getApixY() - nyStart);
    const double dz = zCoord - zOrigin;
    seedIndex.zIndex = cutTowardZero(dz / getApixZ() - nzStart);
}

namespace {

// An index plus its axis's start, summed in 64 bits: a start near the int limits leaves no room in int.
double shiftedIndex(int index, int start) { return static_cast<double>(std::int64_t{index} + start); }

}  // namespace

// Computed in double and rounded to float only once per axis.
void MRC::getCoordinateFromIndex(int xIndex, int yIndex, int zIndex, Coordinate& coordinate) {
    coordinate.xCor = static_cast<float>(getApixX() * shiftedIndex(xIndex, nxStart) + static_cast<double>(xOrigin));
    coordinate.yCor = static_cast<float>(getApixY() * shiftedIndex(yIndex, nyStart) + static_cast<double>(yOrigin));
    coordinate.zCor = static_cast<float>(getApixZ() * shiftedIndex(zIndex, nzStart) + static_cast<double>(zOrigin));
}
