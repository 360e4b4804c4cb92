#include <cstdio>
#include <fstream>

#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

// Skelmar's map writer recomputes the three density statistics before it writes them.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    std::ofstream out =
        createOutputFile(outputMRCFile, std::ios::binary, "Can not open binary output file ", WriteFailure::EndsRun);
    dMin = minDensity();
    dMax = maxDensity();
    dMean = meanDensity();
    writeMapFile(out);
    closeOutputFile(out, outputMRCFile, WriteFailure::EndsRun);
    std::printf("\nwriting complete\n");
}
