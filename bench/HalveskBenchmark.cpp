// Tracing and writing one cluster of 96 seeds (three phantom membranes, a point every 8 columns) on a
// phantom of 256 x 320 x 256 voxels, in both directions.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"
#include "membrane/MembraneTracing.h"

namespace {

namespace fs = std::filesystem;

// One phantom run per membrane, each writing that membrane's cluster file.
constexpr int membranes = 3;

const fs::path& workFolder() {
    // Built once, on the first call. Every phantom run writes the same membranes.mrc and the
    // cluster file of membrane k. A failed run is only reported on standard error, and the
    // benchmark goes on.
    static const fs::path folder = [] {
        const fs::path path = fs::temp_directory_path() / "halvesk-benchmark";
        fs::create_directories(path / "out");
        for (int k = 0; k < membranes; ++k) {
            const std::string command = std::string(PHANTOM_PROGRAM) + " --size 256 320 256 --membranes" +
                                        " --membrane-count " + std::to_string(membranes) + " --cluster-membrane " +
                                        std::to_string(k) + " --clusters-out " +
                                        (path / ("membrane" + std::to_string(k) + ".cmm")).string() + " " +
                                        (path / "membranes.mrc").string() + " > /dev/null";
            if (std::system(command.c_str()) != 0) std::cerr << "phantom failed: " << command << std::endl;
        }
        return path;
    }();
    return folder;
}

// Sends standard output (stream and printf alike) to /dev/null for the life of the object.
class SilencedStdout {
public:
    // saved_ duplicates the current standard output descriptor before it is replaced, so the
    // destructor can put it back.
    SilencedStdout() : saved_(dup(STDOUT_FILENO)) {
        // Flushing first sends any pending C output to the real standard output, not to /dev/null.
        std::fflush(stdout);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        close(null);
    }
    ~SilencedStdout() {
        // Both buffers are flushed while still pointed at /dev/null, so silenced text does not
        // appear after the restore.
        std::cout.flush();
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    // Copies are deleted because two copies would both restore and close the same saved
    // descriptor.
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

private:
    int saved_;
};

void BM_TraceOneCluster(benchmark::State& state) {
    const fs::path& folder = workFolder();
    // The silencing covers the map reading and every iteration.
    const SilencedStdout silenced;
    MRC map;
    map.readMRCFile((folder / "membranes.mrc").string());
    PointList cluster;
    // All three cluster files are read into the same list, which gives the one cluster of all
    // seeds.
    for (int k = 0; k < membranes; ++k)
        map.readCoordinateFromCMMFile(cluster, (folder / ("membrane" + std::to_string(k) + ".cmm")).string());
    // The benchmark argument carries a MembraneDirection value: Ascending or Descending.
    membraneDirection = static_cast<MembraneDirection>(state.range(0));
    for (auto _ : state) {
        // The output folder is passed with a trailing slash.
        traceNWriteMembraneCluster(map, cluster, 0, (folder / "out").string() + "/");
    }
    state.counters["seeds"] = static_cast<double>(cluster.size());
}

BENCHMARK(BM_TraceOneCluster)->Arg(Ascending)->Arg(Descending)->Unit(benchmark::kMillisecond);

}  // namespace
