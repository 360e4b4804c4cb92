/*
 * Formats points as fixed-width PDB ATOM records and prints the writer's completion line. Every
 * record carries the same atom, residue, chain, occupancy and B-factor fields; only the
 * coordinates vary.
 */
#include "filament/PdbRecords.h"

#include <cstdio>
#include <iomanip>

void writePdbRecords(std::ostream& out, const PointList& points) {
    // The fixed two-decimal format stays set on the caller's stream after the call.
    out << std::fixed << std::setprecision(2);
    for (const Coordinate& point : points) {
        out << "ATOM" << "  " << std::setw(5) << "235" << std::setw(4) << "CB" << "  " << std::setw(3) << "THR" << " "
            << "A" << std::setw(4) << 100 << "    " << std::setw(8) << point.xCor << std::setw(8) << point.yCor
            << std::setw(8) << point.zCor << "  1.00 15.54           C\n";
    }
}

void reportPdbWritten() { std::printf("Writting to PDB format is complete\n"); }
