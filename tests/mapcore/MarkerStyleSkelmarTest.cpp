/*
 * Checks the CMM marker text that MRC::writeDataInCMMFormat produces. writtenFile writes a point
 * list under the name "a" and number 7, then returns the file's text. Each test either compares
 * that text whole or searches it for one colour. The cases cover the layout of head, markers,
 * links and closing text, the colour chosen by words in the path, a single point, an empty list,
 * reading the markers back, and a path that cannot be opened.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/mapcore/MapFixture.h"

namespace {

// The name and number passed here show up in the set's head as "Filament_a_7".
std::string writtenFile(const std::string& path, const PointList& points) {
    MRC map;
    map.writeDataInCMMFormat(path, points, "a", 7);
    return readWholeFile(path);
}

TEST(SkelmarMarkerStyle, WritesHeadMarkersLinksAndClosingText) {
    TempDir dir;
    // The two markers get ids 0 and 1 and are joined by one link. The link's radius is written
    // "30.0", while each marker's is "30". Coordinates are printed in their shortest form, so
    // 20.0f appears as "20".
    EXPECT_EQ(writtenFile(dir.file("traced.cmm"), {{10.5f, 20, 30.25f}, {11, 41, 30.25f}}),
              "<marker_set name=\"Filament_a_7\">\n"
              "<marker id=\"0\" x=\"10.5\" y=\"20\" z=\"30.25\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30\"/>\n"
              "<marker id=\"1\" x=\"11\" y=\"41\" z=\"30.25\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30\"/>\n"
              "<link id1=\"0\" id2=\"1\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30.0\"/>\n"
              "</marker_set>");
}

// Pairs a path, relative to the temporary folder, with the colour attributes its markers must
// carry.
struct PathColour {
    const char* file;
    const char* colour;
};

class SkelmarMarkerColour : public testing::TestWithParam<PathColour> {};

TEST_P(SkelmarMarkerColour, TheFirstWordFoundInThePathDecides) {
    TempDir dir;
    // The folder must exist before the writer opens a path inside it.
    std::filesystem::create_directories(dir.file("filaments_traced"));
    // The points are arbitrary here, because only the colour text is searched for.
    const std::string text = writtenFile(dir.file(GetParam().file), {{1, 2, 3}, {4, 5, 6}});
    EXPECT_NE(text.find(GetParam().colour), std::string::npos) << text;
}

// Each path expects a different colour. A path that contains none of the words, such as
// "plain.cmm", gets red, r=1 g=0 b=0.
INSTANTIATE_TEST_SUITE_P(
    Paths, SkelmarMarkerColour,
    testing::Values(PathColour{"filaments_traced/filament_backtracked_0.cmm", "r=\"0\" g=\"1\" b=\"0.7\""},
                    PathColour{"smoothed_traced.cmm", "r=\"0.3\" g=\"1\" b=\"0\""},
                    PathColour{"filaments_traced/filament_0.cmm", "r=\"0.6\" g=\"0.5\" b=\"1\""},
                    PathColour{"plain.cmm", "r=\"1\" g=\"0\" b=\"0\""}));

TEST(SkelmarMarkerStyle, OnePointHasTheLargerRadiusAndNoLink) {
    TempDir dir;
    EXPECT_EQ(writtenFile(dir.file("p.cmm"), {{1234.5678f, 1e6f, 0}}),
              "<marker_set name=\"Filament_a_7\">\n"
              "<marker id=\"0\" x=\"1234.57\" y=\"1e+06\" z=\"0\" r=\"1\" g=\"0\" b=\"0\" radius=\"38\"/>\n"
              "</marker_set>");
}

TEST(SkelmarMarkerStyle, EmptyListGivesHeadAndClosingTextOnly) {
    TempDir dir;
    // With no points, the head line is followed straight by the closing tag.
    EXPECT_EQ(writtenFile(dir.file("p.cmm"), {}), "<marker_set name=\"Filament_a_7\">\n</marker_set>");
}

TEST(SkelmarMarkerStyle, WrittenPointsReadBackWithSixDigits) {
    TempDir dir;
    MRC map;
    // Writing the rounded text and reading it back makes 1234.5678 come back as 1234.57f, so the
    // exact comparisons below hold.
    map.writeDataInCMMFormat(dir.file("p.cmm"), {{1234.5678f, 2e6f, -0.5f}, {1, 2, 3}}, "a", 1);
    PointList points;
    map.readCoordinateFromCMMFile(points, dir.file("p.cmm"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].xCor, 1234.57f);
    EXPECT_EQ(points[0].yCor, 2e6f);
    EXPECT_EQ(points[0].zCor, -0.5f);
}

TEST(SkelmarMarkerStyle, UnwritablePathEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map;
    // The pattern matches any prefix before the path, because dir.file gives a full path.
    EXPECT_FAILS_WITH(map.writeDataInCMMFormat(dir.file("missing/p.cmm"), {}, "a", 1),
                      "Can not open output file .*missing/p.cmm");
}

}  // namespace
