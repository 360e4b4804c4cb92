#include <iostream>

#include "mapcore/MRC.h"

// The map reading of Prennock, Velquist, Halvesk and Dovrine: the cube only.
void MRC::readMRCFile(std::string inputMRCFile) {
    std::cout << std::endl;
    std::cout << "Reading MRC file: " << inputMRCFile << std::endl;
    loadMapFile(inputMRCFile);
    showMRCFileDescription();
}

void MRC::showMRCFileDescription() { printHeaderLines(); }
