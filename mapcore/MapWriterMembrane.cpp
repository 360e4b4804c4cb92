#include <fstream>
#include <iostream>

#include "mapcore/Failure.h"
#include "mapcore/MRC.h"

// The map writer of Velquist, Halvesk and Dovrine.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::cout << std::endl;
    std::cout << "Writing MRC data to binary file: " << outputMRCFile << std::endl;
    std::ofstream out(outputMRCFile, std::ios::binary | std::ios::trunc);
    if (!out) exitWithError("Can not open binary output file " + outputMRCFile);
    writeMapFile(out);
    out.close();
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
