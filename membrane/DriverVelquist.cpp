#include <iostream>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "membrane/MembraneArguments.h"
#include "membrane/MembraneSettings.h"

// Velquist creates no folder: the output folder must exist.
void createDirectory(std::string) {}

// Velquist: reads the map, writes its averaged map, and writes the clustered membrane seed points
// found on the averaged map.
void MRC::DetectAndTraceMembrane(std::string mrcFilepath, int yCrossSectionOfMembraneSeed, int directionOfMembrane,
                                 std::string outputDirectory) {
    rejectInvalidDirection(directionOfMembrane);
    readMRCFile(mrcFilepath);
    rejectSeedSectionOutsideDetectionLimits(yCrossSectionOfMembraneSeed, directionOfMembrane, nx, ny, nz);
    membraneDirection = static_cast<MembraneDirection>(directionOfMembrane);
    outputDirectory += "/";
    std::cout << outputDirectory;
    MRC averageMRC;
    averageAlongXZDirection(averageMRC, outputDirectory);
    std::vector<PointList> membraneSeedPointsCluster;
    averageMRC.detectMembraneSeedPoints(yCrossSectionOfMembraneSeed, membraneSeedPointsCluster, outputDirectory);
}
