#pragma once

#include <string>

#include "mapcore/MRC.h"

// Traces one point list on the map and writes its extended segments as <arcID>_<i>_.cmm in the
// output folder (which ends with "/").
void traceNWriteMembraneCluster(MRC& map, const PointList& seedpoints, int arcID, const std::string& outputDirectory);
