#include <cstdio>
#include <fstream>

#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::printf("\nWritting MRC data to binary file: %s\n", outputMRCFile.c_str());
    std::ofstream out =
        createOutputFile(outputMRCFile, std::ios::binary, "Can not open binary output file ", WriteFailure::EndsRun);
    writeMapFile(out);
    closeOutputFile(out, outputMRCFile, WriteFailure::EndsRun);
    std::printf("\nwriting complete\n");
}
