#include <gtest/gtest.h>

#include <cmath>

#include "mapcore/DensityStatistics.h"
#include "tests/mapcore/MapFixture.h"

namespace {

VoxelArray<float> filledCube(int nx, int ny, int nz, float value) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    std::fill(cube.data(), cube.data() + cube.size(), value);
    return cube;
}

TEST(DensityStatistics, StartValuesAreReturnedWhenNoVoxelBeatsThem) {
    EXPECT_EQ(smallestDensity(filledCube(2, 3, 4, 2e6f)), 1000000.0f);
    EXPECT_EQ(largestDensity(filledCube(2, 3, 4, -2e6f)), -1000000.0f);
}

TEST(DensityStatistics, NanIsPassedOverByTheExtremesAndSpoilsTheMean) {
    VoxelArray<float> cube = filledCube(2, 2, 2, 1);
    cube(1, 0, 1) = std::nanf("");
    cube(0, 1, 0) = -3;
    cube(1, 1, 1) = 9;
    EXPECT_EQ(smallestDensity(cube), -3.0f);
    EXPECT_EQ(largestDensity(cube), 9.0f);
    EXPECT_TRUE(std::isnan(meanDensityInSinglePrecision(cube)));
}

TEST(DensityStatistics, TheSignOfAZeroExtremeIsTheFirstInFileOrder) {
    VoxelArray<float> cube = filledCube(2, 1, 2, 1);
    cube(0, 0, 1) = 0.0f;   // earlier in memory
    cube(1, 0, 0) = -0.0f;  // earlier in the file
    EXPECT_TRUE(std::signbit(smallestDensity(cube)));
    cube(0, 0, 1) = -0.0f;
    cube(1, 0, 0) = 0.0f;
    EXPECT_FALSE(std::signbit(smallestDensity(cube)));
}

TEST(DensityStatistics, TheMeanSumsInSinglePrecision) {
    // The running sum of 2^25 ones stops growing at 2^24.
    EXPECT_EQ(meanDensityInSinglePrecision(filledCube(1 << 10, 1 << 5, 1 << 10, 1)), 0.5f);
}

TEST(DensityStatistics, TheMeanAddsInFileOrder) {
    // 1e8 + 1 + 1 + ... loses every 1 when the large voxel comes first in file order.
    VoxelArray<float> cube = filledCube(4, 1, 2, 1);
    cube(0, 0, 0) = 1e8f;
    float expected = 0;
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 4; ++x) expected = cube(x, 0, z) + expected;
    EXPECT_EQ(meanDensityInSinglePrecision(cube), expected / 8);
}

TEST(SkelmarStatistics, MaximumAndMeanPrintTheirValue) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 2, .ny = 1, .nz = 1};
    loadTestMap(map, dir, header, [](int x, int, int) { return x == 0 ? 1.5f : 4.0f; });
    float maximum = 0, mean = 0;
    EXPECT_EQ(captureStdout([&] {
                  maximum = map.maxDensity();
                  mean = map.meanDensity();
              }),
              "Max Density: 4\nMean Density: 2.75\n");
    EXPECT_EQ(maximum, 4.0f);
    EXPECT_EQ(mean, 2.75f);
    EXPECT_EQ(map.minDensity(), 1.5f);
}

}  // namespace
