#pragma once

#include <string>
#include <vector>

#include "mapcore/MRC.h"

// The last step of the seed detection, one form per program: Velquist writes every non-empty point
// list (sorted largest first) as "<rank>_.cmm" in outputDirectory, named "<rank>_<voxelIndexY>";
// Dovrine keeps them in memory only.
void outputClusters(MRC& averagedMap, const std::vector<PointList>& clusters, const std::string& outputDirectory,
                    int voxelIndexY);
