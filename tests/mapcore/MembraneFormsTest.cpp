// The map writer messages and the normalisation of the membrane programs.
#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"

namespace {

TEST(MembraneMapWriting, AnnouncesOnTheStream) {
    TempDir dir;
    MRC map;
    // The map's contents do not matter here; only the printed announcement is checked.
    loadTestMap(map, dir, TestMapHeader{}, [](int, int, int) { return 1.0f; });
    const std::string out = dir.file("out.mrc");
    EXPECT_EQ(captureStdout([&] { map.writeDataInMRCFormat(out); }),
              "\nWriting MRC data to binary file: " + out + "\n\nwriting complete\n");
}

TEST(MembraneNormalisation, ShiftsOnlyNegativeVoxelsAndPrintsTheMinimum) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 5, .ny = 1, .nz = 1};
    const float values[] = {-5, -4, -0.5f, 0.5f, 0};
    loadTestMap(map, dir, header, [&](int x, int, int) { return values[x]; });
    EXPECT_EQ(captureStdout([&] { map.normalizeDensity(); }), "minimum density: -5\n");
    const float expected[] = {0, 1, 4.5f, 0.5f, 0};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(map.cube(x, 0, 0), expected[x]) << x;
    // A second call finds minimum 0 and leaves every voxel unchanged.
    EXPECT_EQ(captureStdout([&] { map.normalizeDensity(); }), "minimum density: 0\n");
    for (int x = 0; x < 5; ++x) EXPECT_EQ(map.cube(x, 0, 0), expected[x]) << x;
}

TEST(MembraneNormalisation, PrintsAQuarterInTheDefaultFormat) {
    TempDir dir;
    MRC map;
    // A minimum of -0.25 is printed in the stream's default format, without padding decimals.
    loadTestMap(map, dir, TestMapHeader{}, [](int x, int, int) { return x == 2 ? -0.25f : 1.0f; });
    EXPECT_EQ(captureStdout([&] { map.normalizeDensity(); }), "minimum density: -0.25\n");
}

}  // namespace
