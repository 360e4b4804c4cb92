/*
 * Checks that this style colours each marker file with one colour triple drawn from std::rand and
 * shared by every marker in the file, and sizes markers from the voxel size. Reseeding with the
 * same value replays the draws, so the expected attributes can be rebuilt.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "tests/mapcore/MapFixture.h"

namespace {

std::string colourAttributes(float r, float g, float b) {
    std::ostringstream text;
    text << "r=\"" << r << "\" g=\"" << g << "\" b=\"" << b << "\"";
    return text.str();
}

std::string nextColourAttributes() {
    // Draws as the writer must: three rand() calls in r, g, b order, each taken mod 255 and
    // divided by 255, then printed with the stream defaults.
    const float r = static_cast<float>((std::rand() % 255) / 255.0);
    const float g = static_cast<float>((std::rand() % 255) / 255.0);
    const float b = static_cast<float>((std::rand() % 255) / 255.0);
    return colourAttributes(r, g, b);
}

TEST(RandomColourMarkerStyle, SuccessiveFilesTakeSuccessiveColourTriples) {
    TempDir dir;
    MRC map;
    TestMapHeader header;
    header.xLength = 1.2f;
    header.mx = 4;  // voxel size 0.3 along X: radius 1.5
    loadTestMap(map, dir, header, [](int, int, int) { return 0.0f; });
    // Seeding before both writes fixes the draws, so the second file takes the next triple in the
    // sequence.
    std::srand(11);
    std::string printed = captureStdout([&] {
        map.writeDataInCMMFormat(dir.file("0_.cmm"), {{1, 2, 3}, {4, 5, 6}}, "0_148", 500);
        map.writeDataInCMMFormat(dir.file("1_.cmm"), {{7, 8, 9}}, "1_148", 500);
    });
    EXPECT_EQ(printed, "Writing data in CMM format is complete\nWriting data in CMM format is complete\n");
    std::srand(11);
    const std::string first = nextColourAttributes();
    const std::string second = nextColourAttributes();
    EXPECT_EQ(readWholeFile(dir.file("0_.cmm")),
              "<marker_set name=\"Filament_0_148\">\n"
              "<marker id=\"0\" x=\"1\" y=\"2\" z=\"3\" " + first + " radius=\"1.5\"/>\n"
              "<marker id=\"1\" x=\"4\" y=\"5\" z=\"6\" " + first + " radius=\"1.5\"/>\n"
              "</marker_set>");
    // The single-marker file carries the second triple.
    EXPECT_NE(readWholeFile(dir.file("1_.cmm")).find(second), std::string::npos);
}

}  // namespace
