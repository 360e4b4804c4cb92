// The seven-peak template, the filter passes against the plain loop, the response cube and the copy back.
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

#include "filament/SevenPeakFilter.h"
#include "tests/filament/SeedFinderMaps.h"

namespace {

// One call of the peak function: position (a, b), the peak's means and spreads along each axis,
// and the expected value.
struct PeakCase {
    int a, b;
    float meanA, meanB, sigmaA, sigmaB;
    float expected;
};

TEST(PeakValue, NormalisedGaussianWithTheShortPi) {
    // Values follow a normalised two-axis Gaussian over 6.2832 * sigmaA * sigmaB: one step off
    // centre gives exp(-0.5) / 6.2832 = 0.0965321, and offsets 14 and 15 give exp(-210.5), far
    // below the smallest float.
    const PeakCase cases[] = {
        {22, 0, 22, 0, 1, 1, 0.1591546f},   // centre: 1 / 6.2832
        {23, 0, 22, 0, 1, 1, 0.0965321f},   // one step along a
        {22, -1, 22, 0, 1, 1, 0.0965321f},  // one step along b
        {5, 5, 5, 5, 2, 1, 0.0795773f},     // centre, wider along a: 1 / 12.5664
        {0, 0, 14, -15, 1, 1, 0.0f},        // far from the centre: below single precision
    };
    MRC map;
    for (const PeakCase& c : cases) {
        // Starts at -1, so a call that left the output untouched would fail.
        float value = -1;
        map.calculatePeakValue(value, c.a, c.b, c.meanA, c.meanB, c.sigmaA, c.sigmaB);
        EXPECT_NEAR(value, c.expected, 1e-7) << c.a << " " << c.b;
    }
    float centre = 0;
    map.calculatePeakValue(centre, 22, 0, 22, 0, 1, 1);
    // Exact equality ties the centre to the constant 6.2832 held as a float, rather than to 2π.
    EXPECT_EQ(centre, 1.0f / static_cast<float>(static_cast<double>(6.2832f)));
}

TEST(SevenPeakTemplate, FiftyRowsOfFortyFiveColumnsWithSevenUnitPeaks) {
    const FilterTemplate filter = sevenPeakTemplate();
    // Rows span Z offsets -25 to 24 and columns X offsets -22 to 22.
    ASSERT_EQ(filter.size(), 50u);
    for (const auto& row : filter) ASSERT_EQ(row.size(), 45u);
    // Row index is Z offset + 25, column index X offset + 22.
    const int peakRows[] = {10, 10, 25, 25, 25, 40, 40};
    const int peakColumns[] = {14, 29, 7, 22, 37, 14, 29};
    // Each peak is a unit Gaussian, so its top is 1 / 6.2832.
    for (int k = 0; k < 7; ++k) EXPECT_FLOAT_EQ(filter[peakRows[k]][peakColumns[k]], 0.1591546f) << k;
    EXPECT_FLOAT_EQ(filter[25][23], 0.0965321f);
    EXPECT_FLOAT_EQ(filter[26][22], 0.0965321f);
    // The corner is at least 10 rows and 14 columns from every peak, where exp(-148) is below the
    // smallest float.
    EXPECT_EQ(filter[0][0], 0.0f);
    double sum = 0;
    for (const auto& row : filter) sum = std::accumulate(row.begin(), row.end(), sum);
    // Each peak sums to just under 1 because 6.2832 is a little above 2π, which the grid sum of a
    // unit Gaussian all but equals; seven peaks give 6.99998.
    EXPECT_NEAR(sum, 6.99998, 5e-6);
}

// The generator appends to the list it is given rather than replacing it, so two calls leave two
// equal templates.
TEST(SevenPeakTemplate, AppendsToTheListGiven) {
    MRC map;
    std::vector<FilterTemplate> templates;
    map.generateSevenPeaksGaussianMatrix(templates);
    map.generateSevenPeaksGaussianMatrix(templates);
    ASSERT_EQ(templates.size(), 2u);
    EXPECT_EQ(templates[0], templates[1]);
}

// Uniform densities in [-1, 3), so negative densities are covered; the seed makes each cube
// reproducible.
VoxelArray<float> randomCube(int nx, int ny, int nz, unsigned seed) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> density(-1.0f, 3.0f);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = density(random);
    return cube;
}

// Weights in [-0.5, 1), mixing signs.
FilterTemplate randomTemplate(int rows, int columns, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> weight(-0.5f, 1.0f);
    FilterTemplate filter(rows, std::vector<float>(columns));
    for (auto& row : filter)
        for (float& w : row) w = weight(random);
    return filter;
}

// Densities and weights of few values, so that many sums cancel exactly and zeros of both signs occur.
VoxelArray<float> cancellingCube(int nx, int ny, int nz, unsigned seed) {
    VoxelArray<float> cube;
    cube.allocate(nx, ny, nz);
    std::mt19937 random(seed);
    // Both signed zeros are included, so the bit comparison also checks the sign of zero sums.
    const float values[] = {-1.0f, -0.0f, 0.0f, 1.0f, 2.0f};
    std::uniform_int_distribution<int> pick(0, 4);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = values[pick(random)];
    return cube;
}

FilterTemplate cancellingTemplate(int rows, int columns, unsigned seed) {
    std::mt19937 random(seed);
    // A -0 weight gives zero products of either sign.
    const float weights[] = {-1.0f, -0.0f, 0.5f, 1.0f};
    std::uniform_int_distribution<int> pick(0, 3);
    FilterTemplate filter(rows, std::vector<float>(columns));
    for (auto& row : filter)
        for (float& w : row) w = weights[pick(random)];
    return filter;
}

enum class Densities { Random, Cancelling };

// A map size, the section filtered, whether the region is the central three fifths or the whole
// section, and which template and density kind are used.
struct FilterCase {
    int nx, ny, nz;
    int section;
    bool central;
    bool sevenPeaks;  // else a template of 7 rows and 6 columns
    Densities densities = Densities::Random;
};

TEST(FilterPass, BitIdenticalToThePlainLoopOnRandomMaps) {
    // Sizes range from maps smaller than the 45 by 50 template in both directions (4 by 3) to maps
    // larger than it.
    const FilterCase cases[] = {
        {70, 3, 90, 1, true, true},     {70, 3, 90, 2, false, true}, {10, 1, 12, 0, true, true},
        {4, 2, 3, 1, true, true},       {64, 1, 150, 0, true, true}, {33, 1, 41, 0, false, false},
        {140, 1, 131, 0, true, false},  {17, 2, 250, 1, false, true},
        {40, 1, 70, 0, false, false, Densities::Cancelling}, {60, 2, 60, 1, false, true, Densities::Cancelling},
    };
    unsigned seed = 1;
    for (const FilterCase& c : cases) {
        const bool cancelling = c.densities == Densities::Cancelling;
        const VoxelArray<float> cube =
            cancelling ? cancellingCube(c.nx, c.ny, c.nz, seed) : randomCube(c.nx, c.ny, c.nz, seed);
        const FilterTemplate filter = c.sevenPeaks ? sevenPeakTemplate()
                                      : cancelling ? cancellingTemplate(7, 6, seed)
                                                   : randomTemplate(7, 6, seed);
        // Each case gets its own seed, so the maps differ but stay reproducible.
        ++seed;
        VoxelArray<float> responses;
        // Three slots filled with -5: the pass writes slot 2, so slot 1 and every voxel outside
        // the region must keep -5.
        responses.allocate(c.nx, 3, c.nz);
        std::fill(responses.data(), responses.data() + responses.size(), -5.0f);
        const FilterRegion region = c.central ? centralThreeFifths(c.nx, c.nz) : wholeSection(c.nx, c.nz);
        filterSection(cube, c.section, filter, region, responses, 2);
        int differences = 0;
        for (int x = 0; x < c.nx; ++x)
            for (int z = 0; z < c.nz; ++z) {
                // Region ends are exclusive.
                const bool inside = x >= region.xBegin && x < region.xEnd && z >= region.zBegin && z < region.zEnd;
                const float expected = inside ? plainResponse(cube, c.section, filter, x, z) : -5.0f;
                // Compared by bits, which tells -0 from +0 and catches any change in rounding
                // order.
                if (bitsOf(responses(x, 2, z)) != bitsOf(expected)) ++differences;
                if (bitsOf(responses(x, 1, z)) != bitsOf(-5.0f)) ++differences;
            }
        EXPECT_EQ(differences, 0) << c.nx << " x " << c.ny << " x " << c.nz;
    }
}

TEST(FilterRegions, CentralThreeFifthsByIntegerDivision) {
    // For 10 voxels the X range is 2 to 8, the middle three fifths; Z is left whole, 0 to 4.
    const FilterRegion ten = centralThreeFifths(10, 4);
    EXPECT_EQ(ten.xBegin, 2);
    EXPECT_EQ(ten.xEnd, 8);
    EXPECT_EQ(ten.zBegin, 0);
    EXPECT_EQ(ten.zEnd, 4);
    const FilterRegion whole = wholeSection(7, 9);
    EXPECT_EQ(whole.xBegin, 0);
    EXPECT_EQ(whole.xEnd, 7);
    EXPECT_EQ(whole.zBegin, 0);
    EXPECT_EQ(whole.zEnd, 9);
}

TEST(ResponseCube, ThirtySlotsOfMinusFivePerColumn) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 6, 4, 5, [](int, int, int) { return 1.0f; });
    // Builds the process-wide response cube: X by 30 slots by Z, every value -5.
    map.initializeGaussianPeakCube();
    ASSERT_TRUE(gaussianPeakCube.hasShape(6, 30, 5));
    EXPECT_EQ(std::count(gaussianPeakCube.data(), gaussianPeakCube.data() + gaussianPeakCube.size(), -5.0f),
              6 * 30 * 5);
    // Released so the global cube is unallocated again for later tests.
    gaussianPeakCube.release();
}

TEST(ResponseCube, CopyBackWritesSlotZeroIntoEverySectionOfTheRangeInsideTheMap) {
    TempDir dir;
    MRC map;
    // Density 100y + 10x + z, so each voxel's value shows where it came from, e.g. (1, 4, 2) holds
    // 412.
    readSeedFinderMap(map, dir, 3, 5, 4, [](int x, int y, int z) { return static_cast<float>(100 * y + 10 * x + z); });
    map.initializeGaussianPeakCube();
    for (int x = 0; x < 3; ++x)
        for (int z = 0; z < 4; ++z) gaussianPeakCube(x, 0, z) = static_cast<float>(-(10 * x + z));
    const auto copied = [&](int y) {
        for (int x = 0; x < 3; ++x)
            for (int z = 0; z < 4; ++z)
                if (map.cube(x, y, z) != static_cast<float>(-(10 * x + z))) return false;
        return true;
    };
    // Centre 2 and half-width 1: sections 1 to 3 receive slot 0, while 0 and 4 keep their
    // densities.
    map.copyGaussianPeakCubeToMRCCube(2, 1);
    EXPECT_FALSE(copied(0));
    EXPECT_TRUE(copied(1));
    EXPECT_TRUE(copied(2));
    EXPECT_TRUE(copied(3));
    EXPECT_FALSE(copied(4));
    EXPECT_EQ(map.cube(1, 4, 2), 412.0f);
    // A range reaching past the map's sections writes only those inside it.
    map.copyGaussianPeakCubeToMRCCube(0, 2);
    map.copyGaussianPeakCubeToMRCCube(4, 1);
    for (int y = 0; y < 5; ++y) EXPECT_TRUE(copied(y)) << y;
    gaussianPeakCube.release();
}

TEST(ResponseCubeDeathTest, CopyBackWithoutResponsesEndsTheRun) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 3, 2, 3, [](int, int, int) { return 1.0f; });
    // Released beforehand so the copy finds no response cube.
    gaussianPeakCube.release();
    // The empty pattern matches any error output; only exit code 1 is checked.
    EXPECT_EXIT(map.copyGaussianPeakCubeToMRCCube(0, 0), testing::ExitedWithCode(1), "");
}

}  // namespace
