// The statistics that Velquist's averaged-map writer takes of the averaged map, and the lines it prints of them.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "membrane/AveragedMapStatistics.h"
#include "tests/support/Console.h"

namespace {

constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float twoTo60 = 1152921504606846976.0f;

struct StatisticsCase {
    const char* name;
    int nx, ny, nz;
    std::vector<float> fileOrderValues;  // x fastest, then y, then z
    float minimum, maximum, mean;
    std::string printed;
};

void PrintTo(const StatisticsCase& c, std::ostream* out) { *out << c.name; }

// Bits alike, so that zeros of the two signs differ and NaN equals NaN.
bool sameFloat(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) || (std::isnan(a) && std::isnan(b));
}

void fillInFileOrder(MRC& map, const StatisticsCase& c) {
    map.cube.allocate(c.nx, c.ny, c.nz);
    auto value = c.fileOrderValues.begin();
    for (int z = 0; z < c.nz; ++z)
        for (int y = 0; y < c.ny; ++y)
            for (int x = 0; x < c.nx; ++x) map.cube(x, y, z) = *value++;
}

class AveragedMapStatistics : public testing::TestWithParam<StatisticsCase> {};

// On a 2 x 1 x 2 cube the second and third voxels of the file stand in the other order in memory.
TEST_P(AveragedMapStatistics, PrintWhatTheHeaderTakes) {
    const StatisticsCase& c = GetParam();
    MRC averaged;
    fillInFileOrder(averaged, c);
    const HeaderStatistics statistics = averagedMapStatistics(averaged.cube);
    EXPECT_TRUE(sameFloat(statistics.dMin, c.minimum)) << statistics.dMin;
    EXPECT_TRUE(sameFloat(statistics.dMax, c.maximum)) << statistics.dMax;
    EXPECT_TRUE(sameFloat(statistics.dMean, c.mean)) << statistics.dMean;
    EXPECT_EQ(captureStdout([&] { printAveragedMapStatistics(statistics); }), c.printed);
}

INSTANTIATE_TEST_SUITE_P(
    Cubes, AveragedMapStatistics,
    testing::Values(
        StatisticsCase{"Plain", 2, 1, 2, {1, 3, 5, 7}, 1, 7, 4, "Min Density: 1\nMax Density: 7\nMean Density: 4\n"},
        StatisticsCase{"NoVoxelBelowTheStartOfTheMinimum", 2, 1, 1, {2e6f, 3e6f}, 1e6f, 3e6f, 2.5e6f,
                       "Min Density: 1e+06\nMax Density: 3e+06\nMean Density: 2.5e+06\n"},
        StatisticsCase{"NoVoxelAboveTheStartOfTheMaximum", 2, 1, 1, {-2e6f, -3e6f}, -3e6f, -1e6f, -2.5e6f,
                       "Min Density: -3e+06\nMax Density: -1e+06\nMean Density: -2.5e+06\n"},
        // Only a strictly smaller (larger) voxel replaces the extreme, so the first zero in the file stays.
        StatisticsCase{"FirstZeroInTheFileIsTheMinimum", 2, 1, 2, {5, 0.0f, -0.0f, 7}, 0.0f, 7, 3,
                       "Min Density: 0\nMax Density: 7\nMean Density: 3\n"},
        StatisticsCase{"FirstZeroInTheFileIsTheMaximum", 2, 1, 2, {-5, -0.0f, 0.0f, -7}, -7, -0.0f, -3,
                       "Min Density: -7\nMax Density: -0\nMean Density: -3\n"},
        StatisticsCase{"NanIsPassedOverAndSpoilsTheMean", 2, 1, 2, {nan, 2, 1, nan}, 1, 2, nan,
                       "Min Density: 1\nMax Density: 2\nMean Density: nan\n"},
        // A single-precision sum stays at 2^24; the double sum 2^24 + 5 turns to the float 2^24 + 4
        // before the division by 6.
        StatisticsCase{"TheMeanSumsInDoublePrecision", 6, 1, 1, {16777216, 1, 1, 1, 1, 1}, 1, 16777216,
                       2796203.25f, "Min Density: 1\nMax Density: 1.67772e+07\nMean Density: 2.7962e+06\n"},
        // In file order the 1 is lost in 2^60 before -2^60 cancels it; in memory order it would stay.
        StatisticsCase{"TheMeanAddsInFileOrder", 2, 1, 2, {twoTo60, 1, -twoTo60, 0}, -twoTo60, twoTo60, 0,
                       "Min Density: -1.15292e+18\nMax Density: 1.15292e+18\nMean Density: 0\n"}),
    [](const testing::TestParamInfo<StatisticsCase>& info) { return info.param.name; });

}  // namespace
