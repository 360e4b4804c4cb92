#include "filament/PdbRecords.h"
#include "mapcore/output/OutputFile.h"

// Skelmar's writer reports a file it cannot create or write and goes on.
void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    OutputFile out(outputFile, "Can not open output file ", WriteFailure::Reported);
    if (out.isOpen()) {
        writePdbRecords(out.stream(), coordinates);
        out.close();
    }
    reportPdbWritten();
}
