#pragma once

#include <ostream>

#include "mapcore/MRC.h"

// One ATOM record per point, each ended by a newline: a fixed atom identity and the point's coordinates.
void writePdbRecords(std::ostream& out, const PointList& points);

// The completion line of the PDB writer.
void reportPdbWritten();
