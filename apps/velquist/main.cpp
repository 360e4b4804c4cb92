/*
 * Runs velquist: it parses map path, output folder, cross-section row and direction, stops with an
 * error when they are missing, and runs DetectAndTraceMembrane on one MRC.
 */
#include <optional>

#include "mapcore/output/Failure.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OutputFolder.h"
#include "membrane/MembraneArguments.h"

namespace {

// velquist MAP OUTDIR Y DIRECTION
int clusterMembraneSeeds(int argc, char* argv[]) {
    const std::optional<MembraneArguments> arguments = readMembraneArguments(argc, argv);
    if (!arguments) exitWithError(notEnoughArgumentsMessage);
    refuseEmptyOutputFolder(arguments->outputDirectory);
    MRC mrc;
    // Unlike halvesk, no list of cluster files is passed.
    mrc.DetectAndTraceMembrane(arguments->mrcFilepath, arguments->yCrossSectionOfMembraneSeed,
                               arguments->directionOfMembrane, arguments->outputDirectory);
    return finishRun(0);
}

}  // namespace

int main(int argc, char* argv[]) { return runEndingCleanly(clusterMembraneSeeds, argc, argv); }
