#pragma once

#include "mapcore/MRC.h"

// Comparators of points for std::sort. A NaN key counts as larger than every number, so that a list
// holding one still has a valid order; for numbers each is the plain comparison its name gives.

// Along the tracing direction: ascending Y for direction 1, descending Y for any other value.
bool sortBasedOnYCoord(Coordinate coord1, Coordinate coord2);
bool sortBasedOnZCoord(Coordinate coord1, Coordinate coord2);
bool sortBasedOnXCoord(Coordinate coord1, Coordinate coord2);
bool sortBasedOnYCoordDescending(Coordinate coord1, Coordinate coord2);

// True when coord1 lies below coord2 in both Z and X; no ordering of its own, and no run sorts with it.
bool sortBasedOnXZCoord(Coordinate coord1, Coordinate coord2);
