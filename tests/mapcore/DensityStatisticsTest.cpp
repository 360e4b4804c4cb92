/*
 * Checks the density statistics functions against plain file-order loops, bit for bit, and checks
 * the map's wrappers that print them. As the tests require, the smallest and largest start from
 * 1e6 and -1e6 and are replaced only by a voxel that beats them. So NaN never wins, and a tie
 * keeps the voxel first reached in file order. The mean sums in single precision in file order.
 * Random cubes drawn from a few values make ties, signed zeros and NaNs common, and the shift
 * functions subtract a minimum from negative voxels or from every voxel.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "mapcore/DensityStatistics.h"
#include "tests/mapcore/MapFixture.h"

namespace {

VoxelArray<float> filledCube(int nx, int ny, int nz, float value) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    // Fills through data() in memory order, so every voxel gets value whatever the layout.
    std::fill(cube.data(), cube.data() + cube.size(), value);
    return cube;
}

TEST(DensityStatistics, StartValuesAreReturnedWhenNoVoxelBeatsThem) {
    // 2e6 never beats the start 1e6, and -2e6 never beats -1e6, so each start value comes back
    // unchanged.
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
    // Comparisons with NaN are false, so the extremes skip it, but any sum that takes in a NaN
    // stays NaN.
    EXPECT_TRUE(std::isnan(meanDensityInSinglePrecision(cube)));
}

// +0 and -0 compare equal, so neither beats the other, and the sign that comes back shows which of
// the two the scan reached first. All other voxels are 1.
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
    // The expected sum is built in file order with 1e8 first, and float spacing near 1e8 is 8, so
    // each added 1 rounds away and the mean is 1e8 / 8.
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 4; ++x) expected = cube(x, 0, z) + expected;
    EXPECT_EQ(meanDensityInSinglePrecision(cube), expected / 8);
}

// Comparing bits makes NaN equal to the same NaN and tells +0 from -0, which == would not.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Maps drawn from a few values, so that ties, zeros of both signs and NaNs are common; every shape has
// a voxel count that is no multiple of the scans' lane count.
struct SpecialValuesCase {
    int nx, ny, nz;
    std::vector<float> values;
};

const SpecialValuesCase specialValueCases[] = {
    {5, 7, 3, {0.0f, -0.0f, 1.0f, 2.0f}},
    {9, 4, 11, {0.0f, -0.0f, -1.0f, 3.0f}},
    {13, 3, 6, {-0.0f, 0.0f}},
    {6, 5, 17, {-0.0f, 4.0f}},
    {6, 5, 17, {0.0f, -7.0f, std::numeric_limits<float>::quiet_NaN()}},
    {17, 2, 9, {-0.5f, 0.25f, -0.0f, std::numeric_limits<float>::denorm_min(), -1e-40f}},
    {3, 3, 3, {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -0.0f}},
    {4, 4, 4, {2e6f, std::numeric_limits<float>::quiet_NaN()}},
};

VoxelArray<float> cubeOfValues(const SpecialValuesCase& c, unsigned seed) {
    VoxelArray<float> cube;
    cube.allocate(c.nx, c.ny, c.nz);
    std::mt19937 random(seed);
    // The seed makes each draw reproducible; each voxel takes one of the case's values with equal
    // chance.
    std::uniform_int_distribution<std::size_t> pick(0, c.values.size() - 1);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = c.values[pick(random)];
    return cube;
}

// The plain scan in file order, replacing the extreme only by a voxel that beats it.
template <typename Beats>
float plainExtreme(const VoxelArray<float>& cube, float start, Beats beats) {
    // The start values match the ones the tested functions use, as the first test shows.
    float best = start;
    for (int z = 0; z < cube.nz(); ++z)
        for (int y = 0; y < cube.ny(); ++y)
            for (int x = 0; x < cube.nx(); ++x)
                if (beats(cube(x, y, z), best)) best = cube(x, y, z);
    return best;
}

TEST(DensityStatistics, ExtremesEqualThePlainFileOrderScanBitForBit) {
    unsigned seed = 1;
    for (const SpecialValuesCase& c : specialValueCases)
        for (int draw = 0; draw < 20; ++draw) {
            const VoxelArray<float> cube = cubeOfValues(c, seed++);
            const float smallest = plainExtreme(cube, 1e6f, [](float v, float best) { return v < best; });
            const float largest = plainExtreme(cube, -1e6f, [](float v, float best) { return v > best; });
            ASSERT_EQ(bitsOf(smallestDensity(cube)), bitsOf(smallest)) << c.nx << " x " << c.ny << " x " << c.nz;
            ASSERT_EQ(bitsOf(largestDensity(cube)), bitsOf(largest)) << c.nx << " x " << c.ny << " x " << c.nz;
        }
}

TEST(DensityStatistics, ShiftsEqualThePlainLoopBitForBit) {
    unsigned seed = 100;
    for (const SpecialValuesCase& c : specialValueCases)
        for (const float minimum : {-0.75f, -1e-40f, -3e38f}) {
            // seed++ yields the same seed for both cubes, so they hold the same values before
            // shifting.
            VoxelArray<float> negatives = cubeOfValues(c, seed);
            VoxelArray<float> all = cubeOfValues(c, seed++);
            std::vector<std::uint32_t> expectedNegatives, expectedAll;
            for (std::int64_t i = 0; i < all.size(); ++i) {
                const float v = all.data()[i];
                // -0 and NaN are not below zero, so only the shift of every voxel changes them;
                // with minimum -0.75 a voxel of -7 becomes -6.25 in both arrays.
                expectedNegatives.push_back(bitsOf(v < 0 ? v - minimum : v));
                expectedAll.push_back(bitsOf(v - minimum));
            }
            shiftNegativeDensities(negatives, minimum);
            shiftAllDensities(all, minimum);
            for (std::int64_t i = 0; i < all.size(); ++i) {
                ASSERT_EQ(bitsOf(negatives.data()[i]), expectedNegatives[static_cast<std::size_t>(i)]) << i;
                ASSERT_EQ(bitsOf(all.data()[i]), expectedAll[static_cast<std::size_t>(i)]) << i;
            }
        }
}

TEST(SkelmarStatistics, MaximumAndMeanPrintTheirValue) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 2, .ny = 1, .nz = 1};
    // Voxel x 0 holds 1.5 and voxel x 1 holds 4, so the mean is 2.75.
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
