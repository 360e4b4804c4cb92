/*
 * Checks how readCoordinateFromCMMFile pulls x, y and z out of marker lines. A point is appended
 * only for a line that yields x, y and z in that order, and a value that cannot be parsed leaves
 * the field as it was. A file that cannot be read prints a message and leaves both the list and
 * the run alone. The file is reread from disk each time, and a marker write to a full device ends
 * the run.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "mapcore/MarkerFile.h"
#include "tests/mapcore/MapFixture.h"

namespace {

// points starts as given, so tests can check that reading appends rather than replaces.
PointList readMarkers(const std::string& text, PointList points = {}) {
    TempDir dir;
    writeWholeFile(dir.file("m.cmm"), text);
    MRC map;
    map.readCoordinateFromCMMFile(points, dir.file("m.cmm"));
    return points;
}

void expectPoint(const Coordinate& c, float x, float y, float z) {
    EXPECT_EQ(c.xCor, x);
    EXPECT_EQ(c.yCor, y);
    EXPECT_EQ(c.zCor, z);
}

TEST(MarkerReader, ReadsTheMarkersOfAWrittenFileInOrder) {
    const PointList points = readMarkers(
        "<marker_set name=\"Filament_a_7\">\n"
        "<marker id=\"0\" x=\"10.5\" y=\"20\" z=\"30.25\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30\"/>\n"
        "<marker id=\"1\" x=\"1234.57\" y=\"1e+06\" z=\"-2.5e-05\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30\"/>\n"
        "<link id1=\"0\" id2=\"1\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"30.0\"/>\n"
        "</marker_set>");
    // The marker_set, link and closing lines give no points, only the two marker lines do.
    ASSERT_EQ(points.size(), 2u);
    expectPoint(points[0], 10.5f, 20, 30.25f);
    // Exact equality holds because each decimal parses to the nearest float, which the literal
    // also gives.
    expectPoint(points[1], 1234.57f, 1e6f, -2.5e-05f);
}

TEST(MarkerReader, AppendsToTheGivenList) {
    const std::string file = "<marker x=\"1\" y=\"2\" z=\"3\"/>\n";
    // Reading into the list from a first read yields two points.
    const PointList twice = readMarkers(file, readMarkers(file));
    ASSERT_EQ(twice.size(), 2u);
    expectPoint(twice[1], 1, 2, 3);
}

TEST(MarkerReader, ReadsValuesBelowTheSmallestNormalFloat) {
    const PointList points = readMarkers("<marker x=\"1.17549e-38\" y=\"1e-40\" z=\"1e-50\"/>\n");
    ASSERT_EQ(points.size(), 1u);
    // 1e-40 is subnormal but representable, and 1e-50 is kept as zero rather than rejected as out
    // of range.
    EXPECT_EQ(points[0].xCor, 1.17549e-38f);
    EXPECT_EQ(points[0].yCor, 1e-40f);
    EXPECT_EQ(points[0].zCor, 0.0f);
}

TEST(MarkerReader, AlwaysSkipsThreeCharactersAfterTheKey) {
    // With no quote after "x=", the fixed skip eats the digit 1, so x reads as 2.5. The tab and
    // the carriage return do not stop parsing.
    const PointList points = readMarkers("<marker x=12.5 y=\"2\"\tz=\"3\"/>\r\n");
    ASSERT_EQ(points.size(), 1u);
    expectPoint(points[0], 2.5f, 2, 3);
}

struct MalformedLine {
    const char* name;
    const char* text;
    std::size_t points;
};

class MarkerReaderMalformed : public testing::TestWithParam<MalformedLine> {};

TEST_P(MarkerReaderMalformed, GivesNoUndefinedPoint) {
    const PointList points = readMarkers(GetParam().text);
    ASSERT_EQ(points.size(), GetParam().points);
    // Any points that are kept must still hold 1, 2 and 3.
    for (const Coordinate& c : points) expectPoint(c, 1, 2, 3);
}

// A second x that cannot be parsed or that overflows keeps the first value. A line with z first,
// with no y, or with an empty z or x yields no point.
INSTANTIATE_TEST_SUITE_P(
    Lines, MarkerReaderMalformed,
    testing::Values(
        MalformedLine{"ValueWithoutNumberKeepsTheField", "<m x=\"1\" x=\"abc\" y=\"2\" z=\"3\"/>", 1},
        MalformedLine{"ValueBeyondFloatRangeKeepsTheField", "<m x=\"1\" x=\"1e99\" y=\"2\" z=\"3\"/>", 1},
        MalformedLine{"KeyAtTheEndOfItsToken", "<m x=\"1\" y=\"2\" x= z=\"3\"/>", 1},
        MalformedLine{"ZBeforeX", "<m z=\"3\" x=\"1\" y=\"2\"/>", 0},
        MalformedLine{"NoY", "<m x=\"1\" z=\"3\"/>", 0},
        MalformedLine{"ZWithoutNumber", "<m x=\"1\" y=\"2\" z=\"\"/>", 0},
        MalformedLine{"EmptyValue", "<m x=\"\" y=\"2\" z=\"3\"/>", 0}),
    [](const testing::TestParamInfo<MalformedLine>& info) { return std::string(info.param.name); });

// A folder opens as a file but cannot be read: it is reported as a file that cannot be opened.
TEST(MarkerReader, MissingOrUnreadableFileLeavesTheListAndTheRunAlone) {
    TempDir dir;
    std::filesystem::create_directory(dir.file("folder.cmm"));
    for (const char* name : {"absent.cmm", "folder.cmm"}) {
        MRC map;
        PointList points{{1, 2, 3}};
        const std::string printed = captureStdout([&] { map.readCoordinateFromCMMFile(points, dir.file(name)); });
        // Only the message is printed, nothing is appended, and the run goes on.
        EXPECT_EQ(printed, "Can not open binary input file " + dir.file(name) + "\n");
        EXPECT_EQ(points.size(), 1u) << name;
    }
}

// The generic reader keeps no copy of what this process wrote: a file changed on disk since, or
// removed, reads as the disk has it.
TEST(MarkerReader, ReadsItsOwnFilesAsTheDiskHasThemNow) {
    TempDir dir;
    const std::string path = dir.file("own_1.cmm");
    const MarkerStyle style{"own", {{1, 0, 0}}, 30, true, "30.0"};
    ASSERT_TRUE(writeMarkerFile(path, {{1, 2, 3}, {4, 5, 6}}, style));
    // Overwrites the file just written, so the reader must return only the new single marker.
    writeWholeFile(path, "<marker x=\"7\" y=\"8\" z=\"9\"/>\n");
    MRC map;
    PointList changed;
    map.readCoordinateFromCMMFile(changed, path);
    ASSERT_EQ(changed.size(), 1u);
    expectPoint(changed[0], 7, 8, 9);

    ASSERT_TRUE(writeMarkerFile(path, {{1, 2, 3}}, style));
    std::filesystem::remove(path);
    PointList removed;
    // Once the file is removed, the reader reports it cannot be opened and appends nothing.
    EXPECT_EQ(captureStdout([&] { map.readCoordinateFromCMMFile(removed, path); }),
              "Can not open binary input file " + path + "\n");
    EXPECT_TRUE(removed.empty());
}

TEST(MarkerWriterDeathTest, AFileThatCanNotBeWrittenEndsTheRunWithStatusOne) {
    TempDir dir;
    const std::string path = fullDeviceLink(dir, "full.cmm");
    // The pattern requires the message to end the captured output.
    EXPECT_FAILS_WITH(writeMarkerFile(path, {{1, 2, 3}}, MarkerStyle{"a", {{1, 0, 0}}, 30, false, ""}),
                      "Can not write output file .*full.cmm\n$");
}

}  // namespace
