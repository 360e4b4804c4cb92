// One 21-row path-search step and one whole filament trace on a synthetic map of 256 x 1024 x 32
// voxels holding one wavy filament in noise.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

// filamentSection is the z section that holds the filament axis, the middle of the 32 sections.
constexpr int nx = 256, ny = 1024, nz = 32;
constexpr int filamentSection = 16;

// The filament's x column at row y swings between 108 and 148 around 128; at y = 0 it is exactly
// 128.
float filamentColumn(int y) { return 128 + 20 * std::sin(static_cast<float>(y) / 80); }

// Noise in [0, 1) from a hash of the voxel, the same on every run.
float noise(int x, int y, int z) {
    std::uint32_t h = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u ^
                      static_cast<std::uint32_t>(z) * 83492791u;
    h ^= h >> 13;
    h *= 0x5bd1e995u;
    h ^= h >> 15;
    // Keeping only the low 16 bits makes the largest value 65535/65536, so 1 is never returned.
    return static_cast<float>(h & 0xffffu) / 65536.0f;
}

float density(int x, int y, int z) {
    const float dx = static_cast<float>(x) - filamentColumn(y);
    const float dz = static_cast<float>(z - filamentSection);
    // A Gaussian ridge of height 4 around the axis, down to 4/e at √8 ≈ 2.83 voxels from it, on
    // top of the noise; on the axis the density is between 4 and 5.
    return 4 * std::exp(-(dx * dx + dz * dz) / 8) + noise(x, y, z);
}

MRC& syntheticMap() {
    // Built once, on the first call: the map is written to a file in the lambda's TempDir, read
    // back and normalized, and the static MRC keeps it for every benchmark.
    static MRC* map = [] {
        static MRC loaded;
        TempDir dir;
        TestMapHeader header;
        header.nx = nx;
        header.ny = ny;
        header.nz = nz;
        writeTestMap(dir.file("filament.mrc"), header, density);
        captureStdout([&] {
            loaded.readMRCFile(dir.file("filament.mrc"));
            loaded.normalizeDensity();
        });
        return &loaded;
    }();
    return *map;
}

void BM_PathSearchStep(benchmark::State& state) {
    MRC& map = syntheticMap();
    filamentDirection = 1;
    const int xShift = static_cast<int>(state.range(0));
    const Index reference(static_cast<int>(filamentColumn(500)), 500, filamentSection);
    for (auto _ : state) {
        // The box reset sits inside the timed loop, so its cost is part of every measured step.
        map.resetDensityOfBoundingBox(reference, 32);
        Index next(0, 0, 0);
        float mean = 0;
        map.findNextReferenceVoxel(reference, next, 21, xShift, mean);
        benchmark::DoNotOptimize(next);
        benchmark::DoNotOptimize(mean);
    }
}
// The argument is the x shift passed to findNextReferenceVoxel: 2, 3 and 30.
BENCHMARK(BM_PathSearchStep)->Arg(2)->Arg(3)->Arg(30);

void BM_WholeFilamentTrace(benchmark::State& state) {
    MRC& map = syntheticMap();
    filamentDirection = 1;
    // The trace runs from row 0 to the last row; the end keeps the start's x rather than the
    // filament's column at that row.
    const Index start(static_cast<int>(filamentColumn(0)), 0, filamentSection);
    const Index end(start.xIndex, ny - 1, filamentSection);
    std::int64_t points = 0;
    for (auto _ : state) {
        map.setInitialDensity(start, maxShiftInX);
        PointList filament{{static_cast<float>(start.xIndex), 0, static_cast<float>(filamentSection)}};
        map.traceFilament(start, end, filament, static_cast<int>(state.range(0)), 0);
        points = static_cast<std::int64_t>(filament.size());
        benchmark::DoNotOptimize(filament.data());
    }
    // Reports the point count of the last iteration's trace.
    state.counters["points"] = static_cast<double>(points);
}
// The argument becomes the fourth parameter of traceFilament: 2 and 3.
BENCHMARK(BM_WholeFilamentTrace)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace
