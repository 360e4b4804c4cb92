/*
 * Writes the coordinates as PDB records through an OutputFile set to WriteFailure::EndsRun, then
 * prints the completion line.
 */
#include "filament/PdbRecords.h"
#include "mapcore/output/OutputFile.h"

void MRC::writeInPDBFormat(std::string outputFile, PointList coordinates) {
    OutputFile out(outputFile, "Can not open output file ", WriteFailure::EndsRun);
    writePdbRecords(out.stream(), coordinates);
    out.close();
    reportPdbWritten();
}
