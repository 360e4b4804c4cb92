#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "membrane/MembraneTracing.h"

namespace {

constexpr int numberOfTracedLists = 2;

}  // namespace

// Dovrine's driver: averages, detects and clusters, then traces the two largest point lists on the
// averaged map. A list the detection did not return is traced as an empty one.
void MRC::DetectAndTraceMembrane(std::string mrcFilepath, int yCrossSectionOfMembraneSeed, int directionOfMembrane,
                                 std::string outputDirectory) {
    outputDirectory =
        readMapForSeedDetection(mrcFilepath, yCrossSectionOfMembraneSeed, directionOfMembrane, outputDirectory);

    MRC averageMRC;
    averageAlongXZDirection(averageMRC, outputDirectory);

    std::vector<PointList> membraneSeedPointsCluster;
    averageMRC.detectMembraneSeedPoints(yCrossSectionOfMembraneSeed, membraneSeedPointsCluster,
                                        outputDirectory + "clusters/");
    for (int p = 0; p < numberOfTracedLists; ++p) {
        const PointList seeds =
            p < static_cast<int>(membraneSeedPointsCluster.size()) ? membraneSeedPointsCluster[p] : PointList{};
        traceNWriteMembraneCluster(averageMRC, seeds, p, outputDirectory);
    }
}
