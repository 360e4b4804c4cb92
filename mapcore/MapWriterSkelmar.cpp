#include <cstdio>
#include <fstream>

#include "mapcore/Failure.h"
#include "mapcore/MRC.h"

// Skelmar's map writer recomputes the three density statistics before it writes them.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    std::ofstream out(outputMRCFile, std::ios::binary | std::ios::trunc);
    if (!out) exitWithError("Can not open binary output file " + outputMRCFile);
    dMin = minDensity();
    dMax = maxDensity();
    dMean = meanDensity();
    writeMapFile(out);
    out.close();
    std::printf("\nwriting complete\n");
}
