// The averaging's two passes on a map of 256 x 320 x 256 voxels.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

#include "membrane/AveragedMap.h"

namespace {

VoxelArray<float> randomCube(int nx, int ny, int nz) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    std::mt19937 generator(7);
    std::uniform_real_distribution<float> density(0.0f, 4.0f);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = density(generator);
    return cube;
}

struct AveragingCubes {
    VoxelArray<float> density = randomCube(256, 320, 256);
    VoxelArray<float> workCube;
    VoxelArray<float> averaged;

    AveragingCubes() {
        workCube.allocate(density.nx(), density.ny(), density.nz());
        averaged.allocate(density.nx(), density.ny(), density.nz());
    }
};

AveragingCubes& cubes() {
    static AveragingCubes shared;
    return shared;
}

void BM_SumSquaresOverXZWindow(benchmark::State& state) {
    AveragingCubes& c = cubes();
    for (auto _ : state) {
        sumSquaresOverXZWindow(c.density, c.workCube, [](int) {});
        benchmark::DoNotOptimize(c.workCube.data());
    }
    state.SetItemsProcessed(state.iterations() * c.density.size());
}

void BM_SumOverYWindow(benchmark::State& state) {
    AveragingCubes& c = cubes();
    for (auto _ : state) {
        sumOverYWindow(c.workCube, c.averaged);
        benchmark::DoNotOptimize(c.averaged.data());
    }
    state.SetItemsProcessed(state.iterations() * c.density.size());
}

}  // namespace

BENCHMARK(BM_SumSquaresOverXZWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumOverYWindow)->Unit(benchmark::kMillisecond);
