#include "filament/PdbRecords.h"
#include "mapcore/OutputFile.h"

void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    std::ofstream out = createOutputFile(outputFile, std::ios::out, "Can not open output file ", WriteFailure::EndsRun);
    writePdbRecords(out, coordinates);
    closeOutputFile(out, outputFile, WriteFailure::EndsRun);
    reportPdbWritten();
}
