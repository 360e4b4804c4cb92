#include "filament/PdbRecords.h"
#include "mapcore/OutputFile.h"

// Skelmar's writer reports a file it cannot create or write and goes on.
void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    std::ofstream out =
        createOutputFile(outputFile, std::ios::out, "Can not open output file ", WriteFailure::Reported);
    if (out) {
        writePdbRecords(out, coordinates);
        closeOutputFile(out, outputFile, WriteFailure::Reported);
    }
    reportPdbWritten();
}
