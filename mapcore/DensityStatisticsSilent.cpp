/*
 * Gives the cube's largest and mean density without printing them.
 */
#include "mapcore/DensityStatistics.h"
#include "mapcore/MRC.h"

float MRC::maxDensity() { return largestDensity(cube); }

float MRC::meanDensity() { return meanDensityInSinglePrecision(cube); }
