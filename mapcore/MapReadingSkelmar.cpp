#include <iostream>

#include "mapcore/MRC.h"

// Skelmar's map reading also allocates the path arrays its tracer works in.
void MRC::readMRCFile(std::string inputMRCFile) {
    std::cout << "\nReading MRC file: \n " << inputMRCFile << std::endl;
    loadMapFile(inputMRCFile);
    allocatePathArrays();
    showMRCFileDescription();
}

void MRC::showMRCFileDescription() {
    std::cout << "MRC File Description: \n"
              << "-------------------------------------------" << std::endl;
    printHeaderLines();
}
