// The seven-peak filter on a 512 x 64 x 512 map: one pass over the central three fifths of a section,
// the ten passes of a run, and one pass over a whole section.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "filament/SevenPeakFilter.h"

namespace {

// The map has 64 sections along y, each of 512 × 512 voxels.
constexpr int nx = 512;
constexpr int ny = 64;
constexpr int nz = 512;
constexpr int passesOfARun = 10;

// Built once with a fixed seed of 7, so every run filters the same uniform densities in [0, 2).
const VoxelArray<float>& benchmarkMap() {
    static const VoxelArray<float> cube = [] {
        VoxelArray<float> cells;
        cells.allocate(nx, ny, nz);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> density(0.0f, 2.0f);
        for (std::int64_t i = 0; i < cells.size(); ++i) cells.data()[i] = density(random);
        return cells;
    }();
    return cube;
}

// Only the first template that generateSevenPeaksGaussianMatrix produces is used.
FilterTemplate sevenPeakTemplate() {
    MRC map;
    std::vector<FilterTemplate> templates;
    map.generateSevenPeaksGaussianMatrix(templates);
    return templates.front();
}

void filterPasses(benchmark::State& state, const FilterRegion& region, int passes) {
    const VoxelArray<float>& cube = benchmarkMap();
    const FilterTemplate filter = sevenPeakTemplate();
    VoxelArray<float> responses;
    // The response cube is allocated once and overwritten by every iteration.
    responses.allocate(nx, gaussianPeakSlots, nz);
    for (auto _ : state) {
        // Pass i filters section ny − 1 − i into slot i, so the ten passes of a run cover sections
        // 63 down to 54 and slots 0 to 9.
        for (int i = 0; i < passes; ++i) filterSection(cube, ny - 1 - i, filter, region, responses, i);
        benchmark::DoNotOptimize(responses.data());
        benchmark::ClobberMemory();
    }
    // Voxels per iteration are the region's x span times its z span times the passes;
    // kIsIterationInvariantRate multiplies this by the iteration count and divides by the time,
    // which gives voxels per second.
    const double voxels = static_cast<double>(region.xEnd - region.xBegin) * (region.zEnd - region.zBegin) * passes;
    state.counters["voxels/s"] = benchmark::Counter(voxels, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_CentralPass(benchmark::State& state) { filterPasses(state, centralThreeFifths(nx, nz), 1); }
void BM_TenCentralPasses(benchmark::State& state) { filterPasses(state, centralThreeFifths(nx, nz), passesOfARun); }
void BM_WholeSectionPass(benchmark::State& state) { filterPasses(state, wholeSection(nx, nz), 1); }

BENCHMARK(BM_CentralPass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TenCentralPasses)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WholeSectionPass)->Unit(benchmark::kMillisecond);

}  // namespace
