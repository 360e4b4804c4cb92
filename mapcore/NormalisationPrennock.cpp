/*
 * Prints the minimum density with printf, then passes it to shiftNegativeDensities.
 */
#include <cstdio>

#include "mapcore/DensityStatistics.h"
#include "mapcore/MRC.h"

void MRC::normalizeDensity() {
    const float minimum = minDensity();
    std::printf("minimum density: %f\n", minimum);
    shiftNegativeDensities(cube, minimum);
}
