#include "membrane/ClusterOutput.h"

// Dovrine traces the point lists in the same run and writes no cluster file.
void outputClusters(MRC&, const std::vector<PointList>&, const std::string&, int) {}
