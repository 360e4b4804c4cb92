// The averaging on a map of 256 x 320 x 256 voxels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "membrane/AveragedMap.h"

namespace {

// Seed 7 gives the same uniform densities in [0, 4) on every run.
VoxelArray<float> randomCube(int nx, int ny, int nz) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> density(0.0f, 4.0f);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = density(generator);
    return cube;
}

// averaged gets density's extents; the single static instance is shared by every iteration.
struct AveragingCubes {
    VoxelArray<float> density = randomCube(256, 320, 256);
    VoxelArray<float> averaged;

    AveragingCubes() { averaged.allocate(density.nx(), density.ny(), density.nz()); }
};

AveragingCubes& cubes() {
    static AveragingCubes shared;
    return shared;
}

void BM_SumSquaresOverWindow(benchmark::State& state) {
    AveragingCubes& c = cubes();
    for (auto _ : state) {
        // The empty lambda fills the int callback parameter, so no per-step work is added.
        sumSquaresOverWindow(c.density, c.averaged, [](int) {});
        benchmark::DoNotOptimize(c.averaged.data());
    }
    // Items are voxels: the cube's voxel count times the iterations.
    state.SetItemsProcessed(state.iterations() * c.density.size());
}

}  // namespace

BENCHMARK(BM_SumSquaresOverWindow)->Unit(benchmark::kMillisecond);
