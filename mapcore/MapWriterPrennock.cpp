#include <cstdio>
#include <fstream>

#include "mapcore/Failure.h"
#include "mapcore/MRC.h"

void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    std::ofstream out(outputMRCFile, std::ios::binary | std::ios::trunc);
    if (!out) exitWithError("Can not open binary output file " + outputMRCFile);
    writeMapFile(out);
    out.close();
    std::printf("\nwriting complete\n");
}
