#include <fstream>

#include "filament/PdbRecords.h"
#include "mapcore/Failure.h"

void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    std::ofstream out(outputFile, std::ios::trunc);
    if (!out) exitWithError("Can not open output file " + outputFile);
    writePdbRecords(out, coordinates);
    reportPdbWritten();
}
