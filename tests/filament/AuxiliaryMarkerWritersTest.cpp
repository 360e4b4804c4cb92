/*
 * Checks two marker-file writers of MRC. writeDataInCMMFormatWithColor writes one marker per point
 * and a link between each consecutive pair. It takes the colour from the file name, ignores the
 * colour passed in, and ends the run when the file cannot be created or written.
 * writeIntersectionDataInCMMFormat writes markers coloured by their position and no links. It
 * prints nothing on success, and on failure prints one line and returns.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/filament/SkelmarFixture.h"

namespace {

// 30.25 prints as is, while 1234.5678 shows the six-significant-digit rounding to 1234.57.
const PointList twoPoints = {{10.5f, 20, 30.25f}, {11, 41, 1234.5678f}};

class AuxiliaryMarkerWriters : public ::testing::Test {
protected:
    std::string writeWithColour(const std::string& name, const PointList& points) {
        const std::string path = dir.file(name);
        // The writer's console text is dropped and only the file is checked.
        captureStdout([&] { map.writeDataInCMMFormatWithColor(path, points, "set", 7, {1, 0, 0}); });
        return readWholeFile(path);
    }

    std::string writeIntersection(const std::string& path, const PointList& points) {
        // Returns only the console text; the tests read the file themselves.
        return captureStdout([&] { map.writeIntersectionDataInCMMFormat(path, points, "cross"); });
    }

    TempDir dir;
    MRC map;
};

TEST_F(AuxiliaryMarkerWriters, ColourWriterTakesItsColourFromThePathAlone) {
    struct Case {
        const char* file;
        const char* rgb;
    };
    // backtracked_smoothed is checked ahead of the plain smoothed name, since both paths contain
    // "smoothed_".
    const Case cases[] = {
        {"filament_backtracked_smoothed_1.cmm", "r=\"0\" g=\"1\" b=\"0.7\""},
        {"filament_smoothed_1.cmm", "r=\"0.3\" g=\"1\" b=\"0\""},
        {"filament_traced_1.cmm", "r=\"0.6\" g=\"0.5\" b=\"1\""},
        {"plain.cmm", "r=\"0.6\" g=\"0.5\" b=\"1\""},  // no red fallback, whatever colour is passed
    };
    for (const Case& c : cases) {
        const std::string rgb = std::string(" ") + c.rgb + " ";
        // The set name and number give Filament_set_7. Markers have radius 17, and the one link,
        // between points 0 and 1, has radius 14.
        const std::string expected = std::string("<marker_set name=\"Filament_set_7\">\n") +
                                     "<marker id=\"0\" x=\"10.5\" y=\"20\" z=\"30.25\"" + rgb +
                                     "radius=\"17\"/>\n" + "<marker id=\"1\" x=\"11\" y=\"41\" z=\"1234.57\"" +
                                     rgb + "radius=\"17\"/>\n" + "<link id1=\"0\" id2=\"1\"" + rgb +
                                     "radius=\"14\"/>\n" + "</marker_set>";
        EXPECT_EQ(writeWithColour(c.file, twoPoints), expected) << c.file;
    }
}

TEST_F(AuxiliaryMarkerWriters, ColourWriterWithOneOrNoPointWritesNoLink) {
    EXPECT_EQ(writeWithColour("one.cmm", {{1, 2, 3}}),
              "<marker_set name=\"Filament_set_7\">\n"
              "<marker id=\"0\" x=\"1\" y=\"2\" z=\"3\" r=\"0.6\" g=\"0.5\" b=\"1\" radius=\"17\"/>\n"
              "</marker_set>");
    // One point gives a marker and no link, and no point gives just the opening and closing lines.
    EXPECT_EQ(writeWithColour("none.cmm", {}), "<marker_set name=\"Filament_set_7\">\n</marker_set>");
}

TEST_F(AuxiliaryMarkerWriters, ColourWriterEndsTheRunWhenTheFileCannotBeCreated) {
    const std::string path = dir.file("missing/set.cmm");
    // A file in a folder that does not exist cannot be opened.
    EXPECT_FAILS_WITH(map.writeDataInCMMFormatWithColor(path, twoPoints, "set", 7, {1, 0, 0}),
                      "Can not open output file " + path);
}

TEST_F(AuxiliaryMarkerWriters, IntersectionWriterColoursByPositionWithoutLinks) {
    const std::string path = dir.file("cross.cmm");
    const PointList five = {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}};
    // Point 0 is red, point 1 green, and every later point shares a third colour; nothing is
    // printed.
    EXPECT_EQ(writeIntersection(path, five), "");
    EXPECT_EQ(readWholeFile(path),
              "<marker_set name=\"Filament_cross\">\n"
              "<marker id=\"0\" x=\"1\" y=\"1\" z=\"1\" r=\"1\" g=\"0\" b=\"0\" radius=\"35\"/>\n"
              "<marker id=\"1\" x=\"2\" y=\"2\" z=\"2\" r=\"0\" g=\"1\" b=\"0\" radius=\"35\"/>\n"
              "<marker id=\"2\" x=\"3\" y=\"3\" z=\"3\" r=\"0.5\" g=\"0.3\" b=\"1\" radius=\"35\"/>\n"
              "<marker id=\"3\" x=\"4\" y=\"4\" z=\"4\" r=\"0.5\" g=\"0.3\" b=\"1\" radius=\"35\"/>\n"
              "<marker id=\"4\" x=\"5\" y=\"5\" z=\"5\" r=\"0.5\" g=\"0.3\" b=\"1\" radius=\"35\"/>\n"
              "</marker_set>");
    // An empty list rewrites the file with only the set's opening and closing lines.
    writeIntersection(path, {});
    EXPECT_EQ(readWholeFile(path), "<marker_set name=\"Filament_cross\">\n</marker_set>");
}

TEST_F(AuxiliaryMarkerWriters, IntersectionWriterReportsAnUnopenableFileAndGoesOn) {
    const std::string path = dir.file("missing/cross.cmm");
    EXPECT_EQ(writeIntersection(path, twoPoints), "Can not open output file " + path + "\n");
}

TEST_F(AuxiliaryMarkerWriters, IntersectionWriterReportsAnUnwritableFileAndGoesOn) {
    // fullDeviceLink gives a path that opens but whose write fails, so the message differs from
    // the open failure.
    const std::string path = fullDeviceLink(dir, "cross.cmm");
    EXPECT_EQ(writeIntersection(path, twoPoints), "Can not write output file " + path + "\n");
}

TEST_F(AuxiliaryMarkerWriters, ColourWriterEndsTheRunWhenTheFileCannotBeWritten) {
    const std::string path = fullDeviceLink(dir, "traced.cmm");
    // The message is matched as a pattern that ends with the file name and a line end.
    EXPECT_FAILS_WITH(map.writeDataInCMMFormatWithColor(path, twoPoints, "set", 7, {1, 0, 0}),
                      "Can not write output file .*traced.cmm\n$");
}

}  // namespace
