#include <iostream>

#include "mapcore/MRC.h"

// The map writer of Velquist, Halvesk and Dovrine.
void MRC::writeDataInMRCFormat(std::string outputMRCFile) {
    std::cout << std::endl;
    std::cout << "Writing MRC data to binary file: " << outputMRCFile << std::endl;
    writeMapFile(outputMRCFile);
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
