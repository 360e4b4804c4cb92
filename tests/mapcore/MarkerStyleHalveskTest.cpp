/*
 * Checks this style's marker file. The set is named Filament_ followed by the id and number,
 * markers are yellow with radius 35, and consecutive markers are joined by links. A lone point
 * gets radius 28, and nothing is printed.
 */
#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"

namespace {

TEST(HalveskMarkerStyle, YellowLinkedMarkersNamedWithTheId) {
    TempDir dir;
    MRC map;
    // Two points give two markers and one link from id 0 to id 1.
    map.writeDataInCMMFormat(dir.file("0_1_.cmm"), {{1, 2, 3}, {4, 5, 6}}, "1", 123);
    EXPECT_EQ(readWholeFile(dir.file("0_1_.cmm")),
              "<marker_set name=\"Filament_1_123\">\n"
              "<marker id=\"0\" x=\"1\" y=\"2\" z=\"3\" r=\"1\" g=\"1\" b=\"0\" radius=\"35\"/>\n"
              "<marker id=\"1\" x=\"4\" y=\"5\" z=\"6\" r=\"1\" g=\"1\" b=\"0\" radius=\"35\"/>\n"
              "<link id1=\"0\" id2=\"1\" r=\"1\" g=\"1\" b=\"0\" radius=\"30.0\"/>\n"
              "</marker_set>");
}

TEST(HalveskMarkerStyle, OnePointHasTheSmallerRadius) {
    TempDir dir;
    MRC map;
    const std::string printed =
        captureStdout([&] { map.writeDataInCMMFormat(dir.file("p.cmm"), {{1, 2, 3}}, "0", 123); });
    EXPECT_EQ(printed, "");
    EXPECT_NE(readWholeFile(dir.file("p.cmm")).find("radius=\"28\"/>"), std::string::npos);
}

}  // namespace
