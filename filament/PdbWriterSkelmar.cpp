#include <fstream>
#include <iostream>

#include "filament/PdbRecords.h"

// Skelmar's writer reports a file it cannot create and goes on.
void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    std::ofstream out(outputFile, std::ios::trunc);
    if (out)
        writePdbRecords(out, coordinates);
    else
        std::cout << "Can not open output file " << outputFile << std::endl;
    reportPdbWritten();
}
