#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>

#include "filament/FilamentSettings.h"
#include "mapcore/output/Failure.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OutputFolder.h"

namespace {

// Creates outputFolder + folder (one level; an existing or uncreatable folder is not reported, so a
// missing output folder surfaces at the first marker file written) and returns its file-name prefix.
std::string makeOutputFolder(const std::string& outputFolder, const std::string& folder, const std::string& stem) {
    const std::string folderPath = outputFolder + folder;
    std::error_code ignored;
    std::filesystem::create_directory(folderPath, ignored);
    return folderPath + stem;
}

// Arguments: map, seed marker file, output folder, two numbers, direction word, one more word. The
// fourth, fifth and seventh arguments are accepted for compatibility and do not affect the run.
int traceFilaments(int argc, char* argv[]) {
    if (argc < 8) exitWithError("ERROR: Not enough arguments");
    const std::string mapFile = argv[1];
    const std::string seedFile = argv[2];
    const std::string outputFolder = argv[3];
    const std::string directionWord = argv[6];
    refuseEmptyOutputFolder(outputFolder);

    MRC map;
    filamentOutputFilenameAfterTracing = makeOutputFolder(outputFolder, "/filaments_traced/", "/filament_");
    filamentOutputFilenameAfterBacktracking =
        makeOutputFolder(outputFolder, "/filaments_retraced/", "/filament_backtracked_");
    filamentOutputFilenameAfterSmoothing =
        makeOutputFolder(outputFolder, "/finals_filament_smoothed/", "/filament_smoothed_");
    filamentDirection = directionWord == "Descending" ? -1 : 1;

    map.readMRCFile(mapFile);
    map.readSeedPointsNTraceFilaments(seedFile);
    map.findNFixOverlapingFilaments();
    std::cout << "finished" << std::endl;
    return finishRun(0);
}

}  // namespace

int main(int argc, char* argv[]) { return runEndingCleanly(traceFilaments, argc, argv); }
