#include <fstream>
#include <iostream>

#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

// The map writer of Velquist, Halvesk and Dovrine.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::cout << std::endl;
    std::cout << "Writing MRC data to binary file: " << outputMRCFile << std::endl;
    std::ofstream out =
        createOutputFile(outputMRCFile, std::ios::binary, "Can not open binary output file ", WriteFailure::EndsRun);
    writeMapFile(out);
    closeOutputFile(out, outputMRCFile, WriteFailure::EndsRun);
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
