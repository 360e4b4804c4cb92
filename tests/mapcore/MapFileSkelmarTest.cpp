// Skelmar's form of the map reading, description and writer.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/mapcore/DescriptionText.h"
#include "tests/mapcore/MapFixture.h"

namespace {

// Over 3 x 4 x 2 this ranges from -3 at (0,3,0) to 2.5 at (2,0,1), with mean 1 - 1.5 + 0.25 =
// -0.25: the statistics the writer must compute.
float ramp(int x, int y, int z) { return static_cast<float>(x - y + 0.5f * z); }

TEST(SkelmarMapReading, PrintsItsBannerHeadingAndDescription) {
    TempDir dir;
    MRC map;
    const std::string printed = loadTestMap(map, dir, describedHeader(), ramp);
    // Skelmar's banner puts the path on its own line after a space, and adds a heading and a rule
    // before the description.
    EXPECT_EQ(printed, "\nReading MRC file: \n " + dir.file("map.mrc") +
                           "\nMRC File Description: \n-------------------------------------------\n" +
                           describedHeaderLines());
}

TEST(SkelmarMapReading, AllocatesPathArraysOfTheCubesShape) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, describedHeader(), ramp);
    // Both arrays must take the cube's 3 x 4 x 2 shape from describedHeader.
    EXPECT_TRUE(map.pathDensity.hasShape(3, 4, 2));
    EXPECT_TRUE(map.path.hasShape(3, 4, 2));
}

TEST(SkelmarMapWriting, RecomputesOnlyTheThreeStatistics) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, describedHeader(), ramp);
    const std::string out = dir.file("out.mrc");
    const std::string printed = captureStdout([&] { map.writeDataInMRCFormat(out); });
    EXPECT_EQ(printed, "\nWritting MRC data to binary file: " + out +
                           "\nMax Density: 2.5\nMean Density: -0.25\n\nwriting complete\n");
    const std::string original = readWholeFile(dir.file("map.mrc"));
    const std::string written = readWholeFile(out);
    ASSERT_EQ(written.size(), original.size());
    for (std::size_t i = 0; i < written.size(); ++i) {
        // Bytes 76 to 87 hold dMin, dMax and dMean, and every other byte must equal the file that
        // was read.
        if (i < 76 || i >= 88) {
            EXPECT_EQ(written[i], original[i]) << "byte " << i;
        }
    }
    float statistics[3];
    std::memcpy(statistics, written.data() + 76, sizeof statistics);
    // The header's own -1.5, 2000000 and 0.333333333 are replaced by the values computed from the
    // cube.
    EXPECT_EQ(statistics[0], -3.0f);
    EXPECT_EQ(statistics[1], 2.5f);
    EXPECT_EQ(statistics[2], -0.25f);
}

}  // namespace
