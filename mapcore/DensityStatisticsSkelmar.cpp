#include <iostream>

#include "mapcore/DensityStatistics.h"
#include "mapcore/MRC.h"

float MRC::maxDensity() {
    const float maximum = largestDensity(cube);
    std::cout << "Max Density: " << maximum << std::endl;
    return maximum;
}

float MRC::meanDensity() {
    const float mean = meanDensityInSinglePrecision(cube);
    std::cout << "Mean Density: " << mean << std::endl;
    return mean;
}

// Skelmar shifts the whole map and starts every tracing phase with cleared path arrays.
void MRC::normalizeDensity() {
    shiftAllDensities(cube, minDensity());
    pathDensity.fill(static_cast<float>(VOEXL_PATH_DENSITY));
    path.fill(VOXEL_PARENT);
}
