#include <iostream>

#include "mapcore/MRC.h"
#include "membrane/MembraneArguments.h"
#include "membrane/MembraneSettings.h"

// Checks the direction before the map is read and the seed section right after, sets the direction,
// and prints the output folder, with its "/", without a line end.
std::string MRC::readMapForSeedDetection(const std::string& mrcFilepath, int yCrossSectionOfMembraneSeed,
                                         int directionOfMembrane, std::string outputDirectory) {
    rejectInvalidDirection(directionOfMembrane);
    readMRCFile(mrcFilepath);
    rejectSeedSectionOutsideDetectionLimits(yCrossSectionOfMembraneSeed, directionOfMembrane, nx, ny, nz);
    membraneDirection = static_cast<MembraneDirection>(directionOfMembrane);
    outputDirectory += "/";
    std::cout << outputDirectory;
    return outputDirectory;
}
