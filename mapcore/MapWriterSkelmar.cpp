#include <cstdio>

#include "mapcore/MRC.h"

// Skelmar's map writer recomputes the three density statistics before it writes them.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    dMin = minDensity();
    dMax = maxDensity();
    dMean = meanDensity();
    writeMapFile(outputMRCFile);
    std::printf("\nwriting complete\n");
}
