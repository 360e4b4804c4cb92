// A whole Skelmar run (map reading, both phases of tracing and repair) on a phantom bundle of
// 256 x 320 x 256 voxels with eight filament planes, about 100 seeds.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <string>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"

namespace {

namespace fs = std::filesystem;

// Built once, on the first call: the phantom writes an eight-plane bundle map and its seed file. A
// failed phantom run is only reported, and the benchmark then reads whatever files exist.
const fs::path& workFolder() {
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "skelmar-benchmark";
        fs::create_directories(path / "out");
        const std::string command = std::string(PHANTOM_PROGRAM) +
                                    " --size 256 320 256 --filaments --planes 8 --seeds-out " +
                                    (path / "seeds.cmm").string() + " " + (path / "bundle.mrc").string() +
                                    " > /dev/null";
        if (std::system(command.c_str()) != 0) std::cerr << "phantom failed: " << command << std::endl;
        return path;
    }();
    return folder;
}

// Sets the global output prefixes and direction that the tracing reads. Each of the three folders
// is created one level deep, and fs::create_directory without an error code throws if it cannot
// create it.
void setOutputFolder(const std::string& out, int direction) {
    const char* folders[] = {"/filaments_traced/", "/filaments_retraced/", "/finals_filament_smoothed/"};
    for (const char* folder : folders) fs::create_directory(out + folder);
    filamentOutputFilenameAfterTracing = out + folders[0] + "/filament_";
    filamentOutputFilenameAfterBacktracking = out + folders[1] + "/filament_backtracked_";
    filamentOutputFilenameAfterSmoothing = out + folders[2] + "/filament_smoothed_";
    filamentDirection = direction;
}

void BM_WholeRun(benchmark::State& state) {
    const fs::path& folder = workFolder();
    setOutputFolder((folder / "out").string(), static_cast<int>(state.range(0)));
    std::ostringstream progress;
    // Standard output goes to a string stream for the whole loop and is restored afterwards.
    std::streambuf* console = std::cout.rdbuf(progress.rdbuf());
    for (auto _ : state) {
        MRC map;
        map.readMRCFile((folder / "bundle.mrc").string());
        map.readSeedPointsNTraceFilaments((folder / "seeds.cmm").string());
        map.findNFixOverlapingFilaments();
        // Emptying the stream every iteration keeps the captured progress from piling up.
        progress.str("");
    }
    std::cout.rdbuf(console);
    // numberOfFilament is the value left by the last run.
    state.counters["seeds"] = numberOfFilament;
}

// The arguments are the filamentDirection values 1 and −1; a whole run is long, so each is run
// once.
BENCHMARK(BM_WholeRun)->Arg(1)->Arg(-1)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
