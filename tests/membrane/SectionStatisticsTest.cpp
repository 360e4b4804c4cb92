// Statistics over a box of the map.
#include <gtest/gtest.h>

#include "tests/membrane/VelquistMaps.h"

namespace {

class SectionStatistics : public testing::Test {
protected:
    void SetUp() override {
        // Only the 2 x 2 x 2 corner box holds x + y + z, from 0 to 3 and summing to 12; every
        // other voxel is 100 + x, so the largest value reaches 103 at x 3.
        loadVelquistMap(map, dir, mapOfSize(4, 5, 6), [](int x, int y, int z) {
            return x < 2 && y < 2 && z < 2 ? static_cast<float>(x + y + z) : 100.0f + x;
        });
    }

    TempDir dir;
    MRC map;
};

TEST_F(SectionStatistics, MeanPrintsTheSumAndTheExtentsOfTheBox) {
    float mean = 0;
    EXPECT_EQ(captureStdout([&] { mean = map.meanDensityInSection(0, 1, 0, 1, 0, 1); }),
              "Total Density: 12 Image Size: 2 2 2\nMean Density: 1.5\n");
    EXPECT_EQ(mean, 1.5f);
}

TEST_F(SectionStatistics, StandardDeviationAroundTheGivenMean) {
    float deviation = 0;
    // The values 0, 1, 1, 1, 2, 2, 2, 3 around 1.5 give squared deviations summing to 6; divided
    // by the 8 voxels that is 0.75, whose root is 0.866.
    EXPECT_EQ(captureStdout([&] { deviation = map.standardDeviationInSection(0, 1, 0, 1, 0, 1, 1.5f); }),
              "Standard Deviation: 0.866025\n");
    EXPECT_FLOAT_EQ(deviation, 0.8660254f);
}

TEST_F(SectionStatistics, MaximumIsSilentAndStartsBelowEveryDensity) {
    float maximum = 0;
    EXPECT_EQ(captureStdout([&] { maximum = map.maxDensityInSection(0, 3, 0, 4, 2, 5); }), "");
    EXPECT_EQ(maximum, 103);
    EXPECT_EQ(map.maxDensityInSection(0, 1, 0, 1, 0, 1), 3);
}

TEST_F(SectionStatistics, BoxReachingBeyondTheMapReadsOnlyInside) {
    float mean = 0;
    // The extent -2 to 1 counts 4 columns in the size, but only x 0 and 1 add density, so the mean
    // is 12 / 16.
    const std::string printed = captureStdout([&] { mean = map.meanDensityInSection(-2, 1, 0, 1, 0, 1); });
    EXPECT_EQ(printed, "Total Density: 12 Image Size: 4 2 2\nMean Density: 0.75\n");
    EXPECT_EQ(mean, 0.75f);
    EXPECT_EQ(map.maxDensityInSection(3, 9, 4, 9, 5, 9), 103);
}

}  // namespace
