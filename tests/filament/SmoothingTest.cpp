/*
 * Checks both forms of filament smoothing: the file form, which reads a retraced marker file by
 * filament ID and writes a smoothed marker file, and the list forms, which change a point list in
 * place. For each test the fixture loads a small map and points the retraced and smoothed filename
 * prefixes into a temporary folder. Tests write their input with the map's own marker writer and
 * read the result back with its reader. Expected Y and Z come from expectedYZ and expected X from
 * the plain smoothing helpers, and both are compared exactly.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/filament/PlainSmoothing.h"
#include "tests/filament/TracerMap.h"
#include "tests/support/Console.h"

namespace {

// Exact equality on all three coordinates, with no tolerance.
bool samePoint(const Coordinate& a, const Coordinate& b) {
    return a.xCor == b.xCor && a.yCor == b.yCor && a.zCor == b.zCor;
}

// X cycles through 0.25, 2.25, 4.25, 1.25, 3.25, Y rises by 3 from 10 and Z cycles from 2 to 3.5,
// so every point differs in Y and any change of order shows.
PointList retracedPoints(int count) {
    PointList points;
    for (int i = 0; i < count; ++i)
        points.push_back({static_cast<float>((i * 7) % 5) + 0.25f, 10.0f + 3 * i, 2.0f + 0.5f * (i % 4)});
    return points;
}

class SmoothingTest : public ::testing::Test {
protected:
    // Runs before each test, loading a 4 by 4 by 4 map of ones.
    void SetUp() override { loadTracerMap(map, unitMapHeader(4, 4, 4), [](int, int, int) { return 1.0f; }); }

    // Names match the prefixes set below, plus the ID and .cmm.
    std::string retracedFile(int id) const { return dir.file("filament_backtracked_" + std::to_string(id) + ".cmm"); }
    std::string smoothedFile(int id) const { return dir.file("filament_smoothed_" + std::to_string(id) + ".cmm"); }
    void writeRetraced(int id, const PointList& points) {
        // Console output is captured so it stays out of the test log.
        captureStdout([&] { map.writeDataInCMMFormat(retracedFile(id), points, "retraced", id); });
    }
    PointList readSmoothed(int id) {
        PointList points;
        captureStdout([&] { map.readCoordinateFromCMMFile(points, smoothedFile(id)); });
        return points;
    }

    MRC map;
    TempDir dir;
    // dir is declared before the two settings and members are built in declaration order, so dir
    // exists when they call dir.file.
    ScopedSetting<std::string> retracedPrefix{filamentOutputFilenameAfterBacktracking,
                                              dir.file("filament_backtracked_")};
    ScopedSetting<std::string> smoothedPrefix{filamentOutputFilenameAfterSmoothing, dir.file("filament_smoothed_")};
};

// The Y and Z pairs the smoothed file carries: the first point once more, every chunk of 20 (a chunk
// of one point twice), and the last point once more.
std::vector<std::pair<float, float>> expectedYZ(const PointList& points) {
    // Starts with the first point, so it appears once more than in the list.
    std::vector<std::pair<float, float>> pairs{{points.front().yCor, points.front().zCor}};
    for (std::size_t first = 0; first < points.size(); first += 20) {
        // Chunks of 20: a list of 21 gives 1 + 20 + (1 + 1) + 1 = 24 pairs.
        const std::size_t last = std::min(first + 20, points.size());
        for (std::size_t i = first; i < last; ++i) pairs.emplace_back(points[i].yCor, points[i].zCor);
        // A final chunk of one point is listed twice.
        if (last - first == 1) pairs.emplace_back(points[first].yCor, points[first].zCor);
    }
    pairs.emplace_back(points.back().yCor, points.back().zCor);
    return pairs;
}

TEST_F(SmoothingTest, SmoothedFileKeepsTheEndsAndTheYZPairsInOrder) {
    struct Case {
        int retraced, smoothed;
    };
    // Sizes follow expectedYZ: 57 gives 1 + 20 + 20 + 17 + 1 = 59, and 1 gives first, the chunk
    // twice and last, 4.
    for (const Case& c : {Case{20, 22}, Case{21, 24}, Case{1, 4}, Case{2, 4}, Case{3, 5}, Case{40, 42}, Case{41, 44},
                          Case{57, 59}}) {
        const PointList retraced = retracedPoints(c.retraced);
        writeRetraced(7, retraced);
        // Reads the retraced file of ID 7 and writes its smoothed file, replacing the one from the
        // previous case.
        captureStdout([&] { map.smoothFilamentWithID(7); });
        const PointList smoothed = readSmoothed(7);
        ASSERT_EQ(smoothed.size(), static_cast<std::size_t>(c.smoothed)) << c.retraced << " points";
        EXPECT_TRUE(samePoint(smoothed.front(), retraced.front())) << c.retraced << " points";
        EXPECT_TRUE(samePoint(smoothed.back(), retraced.back())) << c.retraced << " points";
        // Y and Z are expected unchanged, only repeated in the chunk pattern.
        const auto pairs = expectedYZ(retraced);
        for (std::size_t i = 0; i < smoothed.size(); ++i) {
            EXPECT_EQ(smoothed[i].yCor, pairs[i].first) << c.retraced << " points, point " << i;
            EXPECT_EQ(smoothed[i].zCor, pairs[i].second) << c.retraced << " points, point " << i;
        }
    }
}

TEST_F(SmoothingTest, OnePointGivesFourCopiesAndTwoPointsMeetBetweenThem) {
    // Filament 1 has one point and filament 2 has two, each written to its own retraced file.
    writeRetraced(1, {{5, 6, 7}});
    writeRetraced(2, {{0, 10, 1}, {9, 30, 2}});
    captureStdout([&] {
        map.smoothFilamentWithID(1);
        map.smoothFilamentWithID(2);
    });
    // Four copies of one point: first, the chunk twice and last, all identical.
    for (const Coordinate& point : readSmoothed(1)) EXPECT_TRUE(samePoint(point, {5, 6, 7}));
    // X 0, 0, 9, 9 become 0, 3, 6, 9 after one pass, which the further passes keep.
    const PointList two = readSmoothed(2);
    const PointList expectedTwo{{0, 10, 1}, {3, 10, 1}, {6, 30, 2}, {9, 30, 2}};
    ASSERT_EQ(two.size(), expectedTwo.size());
    for (std::size_t i = 0; i < two.size(); ++i) EXPECT_TRUE(samePoint(two[i], expectedTwo[i])) << i;
}

TEST_F(SmoothingTest, SmoothedXIsTheChunkStageThenTheWholeStageOfFiftyPassesEach) {
    for (int count : {3, 19, 20, 21, 33, 41, 57}) {
        const PointList retraced = retracedPoints(count);
        const std::vector<float> expected = smoothedXs(retraced);
        writeRetraced(3, retraced);
        // Every pass count, including 0 and 1000, must give the same X, so the argument does not
        // change the written result.
        for (int passes : {2, 0, 7, 50, 1000}) {
            captureStdout([&] { map.smoothFilamentWithID(3, passes); });
            const PointList smoothed = readSmoothed(3);
            ASSERT_EQ(smoothed.size(), expected.size()) << count << " points";
            for (std::size_t i = 0; i < smoothed.size(); ++i)
                EXPECT_EQ(smoothed[i].xCor, asWritten(expected[i]))
                    << count << " points, " << passes << " passes, point " << i;
        }
    }
    // The marker-set name carries the ID twice; a second run with the default argument must
    // reproduce the file byte for byte, so the file is replaced, not appended to.
    const std::string once = readWholeFile(smoothedFile(3));
    EXPECT_NE(once.find("<marker_set name=\"Filament_3_interval_bktrk_filament_smoothed_3_3\">"), std::string::npos);
    captureStdout([&] { map.smoothFilamentWithID(3); });
    EXPECT_EQ(readWholeFile(smoothedFile(3)), once);
}

TEST_F(SmoothingTest, EmptyOrMissingRetracedFileGivesASmoothedFileWithoutMarkers) {
    writeRetraced(4, {});
    // An empty retraced file prints nothing, while a missing one prints the open error; both still
    // produce a marker set without markers.
    const std::string emptyOutput = captureStdout([&] { map.smoothFilamentWithID(4); });
    const std::string missingOutput = captureStdout([&] { map.smoothFilamentWithID(5); });
    EXPECT_EQ(emptyOutput, "");
    EXPECT_EQ(missingOutput, "Can not open binary input file " + retracedFile(5) + "\n");
    for (int id : {4, 5}) {
        EXPECT_EQ(readSmoothed(id).size(), 0u);
        EXPECT_EQ(readWholeFile(smoothedFile(id)),
                  "<marker_set name=\"Filament_3_interval_bktrk_filament_smoothed_" + std::to_string(id) + "_" +
                      std::to_string(id) + "\">\n</marker_set>");
    }
}

// ---------------------------------------------------------------------------------------------
// The list forms

TEST_F(SmoothingTest, ThreePointPassesAverageXOnlyFromThePreviousPass) {
    // One pass: the interior X become (0 + 3 + 9) / 3 = 4 and (3 + 9 + 0) / 3 = 4; had the second
    // used the new 4 it would be 13 / 3, so each pass reads only the previous one. Ends, Y and Z
    // stay.
    PointList points{{0, 1, 5}, {3, 2, 6}, {9, 3, 7}, {0, 4, 8}};
    map.smoothFilamentUsingInterpolation(points, 1);
    const PointList onePass{{0, 1, 5}, {4, 2, 6}, {4, 3, 7}, {0, 4, 8}};
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(samePoint(points[i], onePass[i])) << i;
    // Second pass: (0 + 4 + 4) / 3 = 8 / 3 for both interior points.
    map.smoothFilamentUsingInterpolation(points, 1);
    EXPECT_EQ(points[1].xCor, 8.0f / 3);
    EXPECT_EQ(points[2].xCor, 8.0f / 3);
}

TEST_F(SmoothingTest, ThreePointPassesAddTheCentreThenItsNeighbours) {
    PointList points = retracedPoints(33);
    std::vector<float> xs;
    for (const Coordinate& point : points) xs.push_back(point.xCor);
    // threePointPasses gives the plain result; exact equality means the three terms must be added
    // in the same order.
    const std::vector<float> expected = threePointPasses(xs);
    map.smoothFilamentUsingInterpolation(points, 50);
    ASSERT_EQ(points.size(), expected.size());
    for (std::size_t i = 0; i < points.size(); ++i) EXPECT_EQ(points[i].xCor, expected[i]) << i;
}

TEST_F(SmoothingTest, ThreePointSmoothingOfShortLists) {
    struct Case {
        const char* name;
        PointList points;
        int passes;
        PointList expected;
    };
    // One point becomes two copies once passes are asked for and stays single with 0 passes; two
    // points have no interior point, so they stay as they are.
    const Case cases[] = {
        {"empty", {}, 50, {}},
        {"one point", {{1, 2, 3}}, 50, {{1, 2, 3}, {1, 2, 3}}},
        {"one point, no pass", {{1, 2, 3}}, 0, {{1, 2, 3}}},
        {"two points", {{1, 2, 3}, {4, 5, 6}}, 50, {{1, 2, 3}, {4, 5, 6}}},
    };
    for (const Case& c : cases) {
        PointList points = c.points;
        map.smoothFilamentUsingInterpolation(points, c.passes);
        ASSERT_EQ(points.size(), c.expected.size()) << c.name;
        for (std::size_t i = 0; i < points.size(); ++i) EXPECT_TRUE(samePoint(points[i], c.expected[i])) << c.name;
    }
}

TEST_F(SmoothingTest, MidpointSmoothingMovesEveryPointTowardItsPredecessor) {
    PointList points{{0, 0, 0}, {1024, 2048, 3072}};
    // Called without a pass count; the first point keeps its place and the second ends at its
    // predecessor plus 1 / 1024 of the gap.
    map.smoothFilamentUsingInterpolation(points);
    ASSERT_EQ(points.size(), 2u);
    EXPECT_TRUE(samePoint(points[0], {0, 0, 0}));
    EXPECT_TRUE(samePoint(points[1], {1, 2, 3}));  // halved ten times

    PointList empty;
    // An empty list stays empty.
    map.smoothFilamentUsingInterpolation(empty);
    EXPECT_TRUE(empty.empty());
}

TEST_F(SmoothingTest, FilenameFormAppendsEverySecondPointSmoothedAndTheLastPoint) {
    // Five points in the file; only those at positions 0, 2 and 4 are used.
    const PointList file{{0, 0, 0}, {50, 50, 50}, {8, 16, 32}, {70, 70, 70}, {16, 32, 64}};
    writeRetraced(6, file);
    PointList filament{{4, 4, 4}};
    // Appends to the list it is given, so the existing point stays first.
    captureStdout([&] { map.smoothFilamentWithFilename(retracedFile(6), filament); });
    ASSERT_EQ(filament.size(), 5u);
    EXPECT_TRUE(samePoint(filament[0], {4, 4, 4}));
    EXPECT_TRUE(samePoint(filament[4], file[4]));
    // The expected list: the existing point and every second file point, smoothed by the midpoint
    // form; the file's last point is then appended once more, unsmoothed, giving 5.
    PointList thinned{{4, 4, 4}, file[0], file[2], file[4]};
    map.smoothFilamentUsingInterpolation(thinned);
    for (std::size_t i = 0; i < thinned.size(); ++i) EXPECT_TRUE(samePoint(filament[i], thinned[i])) << i;

    PointList empty;
    // A missing file leaves the list empty and prints the open error.
    const std::string output = captureStdout([&] { map.smoothFilamentWithFilename(retracedFile(8), empty); });
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(output, "Can not open binary input file " + retracedFile(8) + "\n");
}

TEST_F(SmoothingTest, CopyReplacesTheDestination) {
    PointList destination{{9, 9, 9}};
    // The old contents are dropped, not kept ahead of the copied points.
    map.copyFilamentCoordinates(destination, {{1, 2, 3}, {4, 5, 6}});
    ASSERT_EQ(destination.size(), 2u);
    EXPECT_TRUE(samePoint(destination[0], {1, 2, 3}));
    EXPECT_TRUE(samePoint(destination[1], {4, 5, 6}));
}

}  // namespace
