#include <algorithm>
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
    std::fill(pathDensity.data(), pathDensity.data() + pathDensity.size(), static_cast<float>(VOEXL_PATH_DENSITY));
    std::fill(path.data(), path.data() + path.size(), VOXEL_PARENT);
}
