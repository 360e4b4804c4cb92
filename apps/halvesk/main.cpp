/*
 * Runs halvesk: it parses the map path, output folder, cross-section row and direction, and
 * collects every later argument as a cluster marker file. It then hands all of them to one MRC's
 * DetectAndTraceMembrane. runEndingCleanly wraps the whole run, and "Program Running" and "Program
 * Finished" lines mark its start and end on standard output.
 */
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "mapcore/output/Failure.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OutputFolder.h"
#include "membrane/MembraneArguments.h"

namespace {

// halvesk MAP OUTDIR Y DIRECTION [CLUSTER.cmm ...]: traces membrane segments from every cluster file.
int traceMembranes(int argc, char* argv[]) {
    std::cout << "Program Running" << std::endl;
    const std::optional<MembraneArguments> arguments = readMembraneArguments(argc, argv);
    if (!arguments) {
        std::cout << notEnoughArgumentsMessage << std::endl;
        std::cout << "Program Finished" << std::endl;
        return finishRun(1);
    }
    refuseEmptyOutputFolder(arguments->outputDirectory, "Program Finished");
    std::vector<std::string> CMMFiles;
    // argv[1] to argv[4] are MAP, OUTDIR, Y and DIRECTION, so cluster files start at index 5; with
    // no extra arguments the list stays empty.
    for (int i = 5; i < argc; ++i) {
        std::cout << "Argument " << i << " : " << argv[i] << std::endl;
        CMMFiles.push_back(argv[i]);
    }
    {
        // The MRC lives in its own block, so it is destroyed before the final message is printed
        // and finishRun is reached.
        MRC mrc;
        mrc.DetectAndTraceMembrane(arguments->mrcFilepath, arguments->yCrossSectionOfMembraneSeed,
                                   arguments->directionOfMembrane, arguments->outputDirectory, CMMFiles);
    }
    std::cout << "Program Finished" << std::endl;
    return finishRun(0);
}

}  // namespace

int main(int argc, char* argv[]) { return runEndingCleanly(traceMembranes, argc, argv); }
