// Prennock's map writer messages and its normalisation.
#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"

namespace {

TEST(PrennockMapWriting, AnnouncesWithFormattedOutput) {
    TempDir dir;
    // Any constant map will do here, since only the announcement text is compared.
    MRC map;
    loadTestMap(map, dir, TestMapHeader{}, [](int, int, int) { return 1.0f; });
    const std::string out = dir.file("out.mrc");
    // The expected text is matched exactly, letter for letter.
    EXPECT_EQ(captureStdout([&] { map.writeDataInMRCFormat(out); }),
              "\nWritting MRC data to binary file: " + out + "\n\nwriting complete\n");
}

TEST(PrennockNormalisation, PrintsTheMinimumWithSixDecimalsAndShiftsNegativesOnly) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 2, .ny = 1, .nz = 2};
    const float values[] = {-0.25f, 0.5f, -0.125f, 0};
    // Voxels are indexed as x + 2*z, so -0.125 sits at (0,0,1) and 0 sits at (1,0,1).
    loadTestMap(map, dir, header, [&](int x, int, int z) { return values[x + 2 * z]; });
    // The minimum -0.25 is printed with six decimals. Then only the negatives rise by 0.25: -0.25
    // becomes 0, -0.125 becomes 0.125, and 0.5 and 0 stay.
    EXPECT_EQ(captureStdout([&] { map.normalizeDensity(); }), "minimum density: -0.250000\n");
    EXPECT_EQ(map.cube(0, 0, 0), 0.0f);
    EXPECT_EQ(map.cube(1, 0, 0), 0.5f);
    EXPECT_EQ(map.cube(0, 0, 1), 0.125f);
    EXPECT_EQ(map.cube(1, 0, 1), 0.0f);
}

}  // namespace

namespace {

TEST(PrennockMarkerStyle, GreenUnlinkedMarkersWithTheFixedRadius) {
    TempDir dir;
    MRC map;
    const std::string path = dir.file("Seed_points_57.cmm");
    // This form takes no number argument, so the set is named "Filament_" followed by the given
    // name only.
    const std::string printed =
        captureStdout([&] { map.writeDataInCMMFormat(path, {{1, 2, 3}, {4.5f, 5, 6}}, "Seed_Points_57"); });
    EXPECT_EQ(printed, "Writing data in CMM format complete\n");
    // Each marker is green with radius 30, and no link line follows, even for two points.
    EXPECT_EQ(readWholeFile(path),
              "<marker_set name=\"Filament_Seed_Points_57\">\n"
              "<marker id=\"0\" x=\"1\" y=\"2\" z=\"3\" r=\"0\" g=\"1\" b=\"0\" radius=\"30\"/>\n"
              "<marker id=\"1\" x=\"4.5\" y=\"5\" z=\"6\" r=\"0\" g=\"1\" b=\"0\" radius=\"30\"/>\n"
              "</marker_set>");
}

}  // namespace
