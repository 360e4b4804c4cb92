/*
 * Prints the minimum density, then hands it and cube to shiftNegativeDensities.
 */
#include <iostream>

#include "mapcore/DensityStatistics.h"
#include "mapcore/MRC.h"

void MRC::normalizeDensity() {
    const float minimum = minDensity();
    std::cout << "minimum density: " << minimum << std::endl;
    shiftNegativeDensities(cube, minimum);
}
