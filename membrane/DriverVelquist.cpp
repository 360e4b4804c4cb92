#include <string>
#include <vector>

#include "mapcore/MRC.h"

// Velquist creates no folder: the output folder must exist.
void createDirectory(std::string) {}

// Velquist: reads the map, writes its averaged map, and writes the clustered membrane seed points
// found on the averaged map.
void MRC::DetectAndTraceMembrane(std::string mrcFilepath, int yCrossSectionOfMembraneSeed, int directionOfMembrane,
                                 std::string outputDirectory) {
    outputDirectory =
        readMapForSeedDetection(mrcFilepath, yCrossSectionOfMembraneSeed, directionOfMembrane, outputDirectory);
    MRC averageMRC;
    averageAlongXZDirection(averageMRC, outputDirectory);
    std::vector<PointList> membraneSeedPointsCluster;
    averageMRC.detectMembraneSeedPoints(yCrossSectionOfMembraneSeed, membraneSeedPointsCluster, outputDirectory);
}
