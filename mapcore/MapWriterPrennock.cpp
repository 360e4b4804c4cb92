/*
 * Announces the output path, writes the map through writeMapFile, then prints a completion line.
 */
#include <cstdio>

#include "mapcore/MRC.h"

void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    writeMapFile(outputMRCFile);
    std::printf("\nwriting complete\n");
}
