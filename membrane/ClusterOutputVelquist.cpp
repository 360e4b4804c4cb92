/*
 * Writes each non-empty point list to its own cmm file, named by the list's index in clusters.
 */
#include "membrane/ClusterOutput.h"

namespace {

constexpr int clusterFileID = 500;

}  // namespace

void outputClusters(MRC& averagedMap, const std::vector<PointList>& clusters, const std::string& outputDirectory,
                    int voxelIndexY) {
    for (std::size_t i = 0; i < clusters.size(); ++i) {
        // A skipped empty list still uses up its index, so the ranks in the file names can skip
        // numbers.
        if (clusters[i].empty()) continue;
        const std::string rank = std::to_string(i);
        averagedMap.writeDataInCMMFormat(outputDirectory + rank + "_.cmm", clusters[i],
                                         rank + "_" + std::to_string(voxelIndexY), clusterFileID);
    }
}
