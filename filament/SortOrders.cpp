/*
 * Point comparators for sorting by one coordinate, built on two helpers that put NaN keys after
 * every number; the Y order asks traceDirection at each comparison.
 */
#include "filament/SortOrders.h"

#include <cmath>

#include "filament/TraceDirection.h"

namespace {

// Two NaNs compare equal, neither before the other, so NaNs gather at the end: ascending(1, NaN)
// is true, ascending(NaN, 1) false.
bool ascending(float key1, float key2) { return !std::isnan(key1) && (std::isnan(key2) || key1 < key2); }

bool descending(float key1, float key2) { return !std::isnan(key1) && (std::isnan(key2) || key1 > key2); }

}  // namespace

bool sortBasedOnYCoord(Coordinate coord1, Coordinate coord2) {
    return traceDirection() == 1 ? ascending(coord1.yCor, coord2.yCor) : descending(coord1.yCor, coord2.yCor);
}

bool sortBasedOnZCoord(Coordinate coord1, Coordinate coord2) { return ascending(coord1.zCor, coord2.zCor); }

bool sortBasedOnXCoord(Coordinate coord1, Coordinate coord2) { return ascending(coord1.xCor, coord2.xCor); }

bool sortBasedOnYCoordDescending(Coordinate coord1, Coordinate coord2) {
    return descending(coord1.yCor, coord2.yCor);
}

bool sortBasedOnXZCoord(Coordinate coord1, Coordinate coord2) {
    return coord1.zCor < coord2.zCor && coord1.xCor < coord2.xCor;
}
