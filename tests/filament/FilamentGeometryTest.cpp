/*
 * These tests cover the geometry helpers of MRC on one 4 by 4 by 4 map whose X, Y and Z voxel
 * sizes differ, so each limit given in voxels maps to a distinct world distance. Pointwise overlap
 * and divergence tests feed the restart search, which steps back from a clash to a Y where two
 * traces lie a set X gap apart. The neighbour checks combine both to report the first offending
 * point together with that restart Y. The X and Z queries interpolate between unsorted points, the
 * range test bounds a trace's Y span, and the end distance reads back marker files written through
 * writeDataInCMMFormat. Trace direction and begin row are set per test through ScopedSetting.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <ostream>
#include <string>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/filament/TracerMap.h"
#include "tests/support/Console.h"

namespace {

// Quiet NaN, used for inputs on which every comparison fails and for results of a 0/0
// interpolation.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// Voxel sizes 0.5 (X), 1 (Y) and 2 (Z); row r lies at Y = r + 10.5.
class GeometryTest : public ::testing::Test {
protected:
    // An X length of 2 over 4 columns and a Z length of 8 over 4 sections give the voxel sizes;
    // nyStart 10 and yOrigin 0.5 place the rows. Every density is 1, since only geometry is
    // tested.
    void SetUp() override {
        TestMapHeader header = unitMapHeader(4, 4, 4);
        header.xLength = 2;
        header.zLength = 8;
        header.nyStart = 10;
        header.yOrigin = 0.5f;
        loadTracerMap(map, header, [](int, int, int) { return 1.0f; });
    }
    MRC map;
};

// ---------------------------------------------------------------------------------------------
// Pointwise tests

struct PointwiseCase {
    // Also serves as the generated test name.
    const char* name;
    // True calls doesDiverge, false calls doesOverlap.
    bool divergence;
    float x1, z1, x2, z2;
    bool expected;
};

// Lets gtest print a failing case by its name rather than its raw bytes.
void PrintTo(const PointwiseCase& c, std::ostream* out) { *out << c.name; }

class PointwiseTest : public GeometryTest, public ::testing::WithParamInterface<PointwiseCase> {};

// Overlap holds when |dx| ≤ 3 X voxels (1.5) and |dz| < 2 Z voxels (4). Divergence holds when |dx|
// > 20 X voxels (10) and |dz| < 3 Z voxels (6). A NaN coordinate fails every comparison, so both
// give false.
TEST_P(PointwiseTest, ComparesWithItsVoxelSizeLimits) {
    const PointwiseCase& c = GetParam();
    const bool result =
        c.divergence ? map.doesDiverge(c.x1, c.z1, c.x2, c.z2) : map.doesOverlap(c.x1, c.z1, c.x2, c.z2);
    EXPECT_EQ(result, c.expected);
}

// Each case sits exactly on or just past one limit, so swapping a strict comparison for an
// inclusive one, or the reverse, breaks a named case.
INSTANTIATE_TEST_SUITE_P(
    Geometry, PointwiseTest,
    ::testing::Values(PointwiseCase{"OverlapAtExactlyThreeXVoxels", false, 0, 0, 1.5f, 3.99f, true},
                      PointwiseCase{"OverlapAtExactlyTwoZVoxelsIsNone", false, 0, 0, 1.5f, 4, false},
                      PointwiseCase{"OverlapBeyondThreeXVoxelsIsNone", false, 0, 0, 1.5001f, 0, false},
                      PointwiseCase{"OverlapTakesAbsoluteDifferences", false, 0, 0, -1.5f, -3.9f, true},
                      PointwiseCase{"OverlapWithNaNIsNone", false, 0, 0, nan, 0, false},
                      PointwiseCase{"DivergenceAtExactlyTwentyXVoxelsIsNone", true, 0, 0, 10, 0, false},
                      PointwiseCase{"DivergenceBeyondTwentyXVoxels", true, 0, 0, 10.01f, 0, true},
                      PointwiseCase{"DivergenceTakesAbsoluteDifferences", true, 0, 0, -10.01f, -5.99f, true},
                      PointwiseCase{"DivergenceAtExactlyThreeZVoxelsIsNone", true, 0, 0, 10.01f, 6, false},
                      PointwiseCase{"DivergenceWithNaNIsNone", true, 0, 0, nan, 0, false}),
    [](const ::testing::TestParamInfo<PointwiseCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// X and Z at a given Y, and the range test

struct QueryCase {
    const char* name;
    // Value for filamentDirection: 1 for ascending Y, -1 for descending.
    int direction;
    PointList filament;
    float y;
    float expectedX;  // NaN: the interpolation meets 0/0
    float expectedZ;
};

void PrintTo(const QueryCase& c, std::ostream* out) { *out << c.name; }

class QueryTest : public GeometryTest, public ::testing::WithParamInterface<QueryCase> {};

// Point lists need not be sorted by Y. The query uses the first consecutive pair whose Y values
// bracket y, and a y outside every pair takes an end value. For threePoints that end value is the
// point at Y 10 below the span and the point at Y 30 above it, in either direction.
TEST_P(QueryTest, InterpolatesInTheFirstBracketingPairOrTakesTheEndValue) {
    const QueryCase& c = GetParam();
    ScopedSetting<int> direction(filamentDirection, c.direction);
    float x = -99, z = -99;
    map.findXCrspndToY(c.y, c.filament, x);
    map.findZCrspndToY(c.y, c.filament, z);
    // NaN never equals itself, so NaN expectations are checked with isnan.
    if (std::isnan(c.expectedX))
        EXPECT_TRUE(std::isnan(x));
    else
        EXPECT_EQ(x, c.expectedX);
    if (std::isnan(c.expectedZ))
        EXPECT_TRUE(std::isnan(z));
    else
        EXPECT_EQ(z, c.expectedZ);
}

// Not sorted by Y. The first pair, Y 10 and Y 30, brackets every y from 10 to 30, so y 15 gives X
// 1 + 2 · 5 / 20 = 1.5 and Z 0.5.
const PointList threePoints{{1, 10, 0}, {3, 30, 2}, {2, 20, 1}};

// A repeated first point makes the first pair span zero Y, so its interpolation divides 0 by 0. A
// single point gives its own X and Z for any y and either direction.
INSTANTIATE_TEST_SUITE_P(
    Geometry, QueryTest,
    ::testing::Values(QueryCase{"BeforeTheFirstPoint", 1, threePoints, 5, 1, 0},
                      QueryCase{"AfterTheLastPoint", 1, threePoints, 35, 3, 2},
                      QueryCase{"AtTheFirstPoint", 1, threePoints, 10, 1, 0},
                      QueryCase{"BetweenPoints", 1, threePoints, 15, 1.5f, 0.5f},
                      QueryCase{"AtAnInnerPoint", 1, threePoints, 20, 2, 1},
                      QueryCase{"AtTheLastPoint", 1, threePoints, 30, 3, 2},
                      QueryCase{"BeforeTheFirstPointDescending", -1, threePoints, 35, 3, 2},
                      QueryCase{"AfterTheLastPointDescending", -1, threePoints, 5, 1, 0},
                      QueryCase{"BetweenPointsDescending", -1, threePoints, 25, 2.5f, 1.5f},
                      QueryCase{"RepeatedFirstPointGivesNaN", 1, PointList{{1, 10, 0}, {1, 10, 0}, {5, 20, 4}}, 10,
                                nan, nan},
                      QueryCase{"OnePointBefore", 1, PointList{{4, 7, 1}}, 3, 4, 1},
                      QueryCase{"OnePointAt", 1, PointList{{4, 7, 1}}, 7, 4, 1},
                      QueryCase{"OnePointAfter", -1, PointList{{4, 7, 1}}, 3, 4, 1}),
    [](const ::testing::TestParamInfo<QueryCase>& info) { return std::string(info.param.name); });

// In both directions the queries leave their results at -99 and -98 on an empty list, and the
// range test answers false.
TEST_F(GeometryTest, QueriesOnAnEmptyFilamentLeaveTheirResultAlone) {
    for (int direction : {1, -1}) {
        ScopedSetting<int> setting(filamentDirection, direction);
        float x = -99, z = -98;
        map.findXCrspndToY(5, {}, x);
        map.findZCrspndToY(5, {}, z);
        EXPECT_EQ(x, -99);
        EXPECT_EQ(z, -98);
        EXPECT_FALSE(map.isPointOnFilament(5, {}));
    }
}

// Both ends of the Y span, 10 and 30, count as inside whatever the direction. A single point's
// span is its own Y alone, so 7 is inside and 7.5 is not.
TEST_F(GeometryTest, RangeTestCountsBothEndsAsInside) {
    struct Case {
        float y;
        bool inside;
    };
    for (int direction : {1, -1}) {
        ScopedSetting<int> setting(filamentDirection, direction);
        for (const Case& c : {Case{10, true}, Case{30, true}, Case{20, true}, Case{9.99f, false},
                              Case{30.01f, false}})
            EXPECT_EQ(map.isPointOnFilament(c.y, threePoints), c.inside) << c.y << " direction " << direction;
        EXPECT_TRUE(map.isPointOnFilament(7, {{4, 7, 1}}));
        EXPECT_FALSE(map.isPointOnFilament(7.5f, {{4, 7, 1}}));
    }
}

// ---------------------------------------------------------------------------------------------
// Restart Y

// Points every 5 rows from Y 0 to 600, so that every Y the step-back tests lands on a point.
PointList filamentWithX(const std::function<float(float)>& xAtY) {
    PointList points;
    // Y runs from 0 to 600 in steps of 5, giving 121 points, all at Z 0.
    for (int y = 0; y <= 600; y += 5) points.push_back({xAtY(static_cast<float>(y)), static_cast<float>(y), 0});
    return points;
}

struct RestartCase {
    const char* name;
    int direction;
    // Value for mrcBeginY; that row's Y, r + 10.5, bounds the fallback.
    int beginRow;
    float y;
    std::function<float(float)> gapAtY;  // X of B, with A at X 0
    // Y expected in restartY.
    float expected;
};

void PrintTo(const RestartCase& c, std::ostream* out) { *out << c.name; }

class RestartTest : public GeometryTest, public ::testing::WithParamInterface<RestartCase> {};

// From y the search steps back along the trace direction, never testing y itself. It stops at the
// first Y where |X of B - X of A| lies from 5 to 7.5, both ends included. With no such Y it falls
// back 100 along the direction. A fallback at or beyond the begin row's Y is replaced by the Y of
// the next row in the trace direction, so begin row 0 gives 11.5.
TEST_P(RestartTest, StepsBackUntilTheGapLiesBetweenTenAndFifteenVoxels) {
    const RestartCase& c = GetParam();
    ScopedSetting<int> direction(filamentDirection, c.direction);
    ScopedSetting<int> beginRow(mrcBeginY, c.beginRow);
    const PointList filamentA = filamentWithX([](float) { return 0.0f; });
    const PointList filamentB = filamentWithX(c.gapAtY);
    float restartY = -1;
    map.goBackwardUntilNoIntersectionOrDiversion(c.y, filamentA, filamentB, restartY);
    EXPECT_EQ(restartY, c.expected);
}

// With X voxels of 0.5 the window is 5 to 7.5 in X; row 0 lies at Y 10.5.
INSTANTIATE_TEST_SUITE_P(
    Geometry, RestartTest,
    ::testing::Values(
        RestartCase{"AcceptsExactlyFifteenVoxels", 1, 0, 300, [](float y) { return y <= 285 ? 7.5f : 20.0f; }, 285},
        RestartCase{"AcceptsExactlyTenVoxels", 1, 0, 300, [](float y) { return y <= 285 ? 5.0f : 3.0f; }, 285},
        RestartCase{"AcceptsNegativeGaps", 1, 0, 300, [](float y) { return y <= 270 ? -6.0f : 0.0f; }, 270},
        RestartCase{"JustAboveTheWindowFallsBack", 1, 0, 300, [](float) { return 7.51f; }, 200},
        RestartCase{"JustBelowTheWindowFallsBack", 1, 0, 300, [](float) { return 4.99f; }, 200},
        RestartCase{"DoesNotTestTheStartY", 1, 0, 300, [](float y) { return y == 300 ? 6.0f : 0.0f; }, 200},
        RestartCase{"FallbackBeforeTheStartRowTakesTheRowAfterIt", 1, 0, 80, [](float) { return 0.0f; }, 11.5f},
        RestartCase{"FallbackAtTheStartRowTakesTheRowAfterIt", 1, 150, 260.5f, [](float) { return 0.0f; }, 161.5f},
        RestartCase{"FallbackAfterTheStartRowStays", 1, 150, 270, [](float) { return 0.0f; }, 170},
        RestartCase{"StepsUpwardForDescendingTraces", -1, 0, 300,
                    [](float y) { return y >= 315 ? 7.5f : 20.0f; }, 315},
        RestartCase{"DescendingFallbackStays", -1, 500, 300, [](float) { return 0.0f; }, 400},
        RestartCase{"DescendingFallbackAtTheStartRowTakesTheRowAfterIt", -1, 390, 300.5f,
                    [](float) { return 0.0f; }, 399.5f}),
    [](const ::testing::TestParamInfo<RestartCase>& info) { return std::string(info.param.name); });

// An empty neighbour, or two empty traces, leaves no Y to accept, so the result is the fallback
// 300 - 100 = 200.
TEST_F(GeometryTest, RestartWithAnEmptyNeighbourFallsBack) {
    ScopedSetting<int> direction(filamentDirection, 1);
    ScopedSetting<int> beginRow(mrcBeginY, 0);
    float restartY = -1;
    map.goBackwardUntilNoIntersectionOrDiversion(300, filamentWithX([](float) { return 0.0f; }), {}, restartY);
    EXPECT_EQ(restartY, 200);
    map.goBackwardUntilNoIntersectionOrDiversion(300, {}, {}, restartY);
    EXPECT_EQ(restartY, 200);
}

// ---------------------------------------------------------------------------------------------
// Neighbour checks

class NeighbourCheckTest : public GeometryTest {
protected:
    // Passes the same arguments to checkDiversion or checkOverlapping, so one case table drives
    // both checks.
    void check(bool divergence, const PointList& a, const PointList& b, bool& found, float& restartY) {
        if (divergence)
            map.checkDiversion(a, b, found, restartY);
        else
            map.checkOverlapping(a, b, found, restartY);
    }
    // Held for the fixture's lifetime, these give ascending traces and begin row 0 for every
    // check.
    ScopedSetting<int> direction{filamentDirection, 1};
    ScopedSetting<int> beginRow{mrcBeginY, 0};
};

// A and B start 10 columns apart. At Y 40, A jumps to X 9, one from B's 10 (an overlap), or to X
// 11, eleven from B's 0 (a divergence). The reported restart Y must equal what
// goBackwardUntilNoIntersectionOrDiversion gives from Y 40. B's points may be listed in falling Y.
TEST_F(NeighbourCheckTest, ReportsTheFirstOffendingPointWithItsRestartY) {
    struct Case {
        const char* name;
        bool divergence;
        PointList a, b;
        float offendingY;
    };
    const Case cases[] = {
        {"overlap", false, {{0, 0, 0}, {0, 20, 0}, {9, 40, 0}, {9, 60, 0}}, {{10, 0, 0}, {10, 60, 0}}, 40},
        {"divergence", true, {{0, 0, 0}, {0, 20, 0}, {11, 40, 0}, {11, 60, 0}}, {{0, 60, 0}, {0, 0, 0}}, 40},
    };
    for (const Case& c : cases) {
        bool found = false;
        float restartY = -1;
        check(c.divergence, c.a, c.b, found, restartY);
        EXPECT_TRUE(found) << c.name;
        float expected = -2;
        map.goBackwardUntilNoIntersectionOrDiversion(c.offendingY, c.a, c.b, expected);
        EXPECT_EQ(restartY, expected) << c.name;
        EXPECT_EQ(restartY, 30) << c.name;  // X gap 5.5 there, inside the window of 5 to 7.5
    }
}

// Z of B is taken from its first listed point, not interpolated. Listing (10, 60, 50) first puts B
// 50 away in Z and no overlap is found; listing (10, 0, 0) first finds the overlap of X 9 against
// 10.
TEST_F(NeighbourCheckTest, TakesTheZOfTheNeighboursFirstPointAsPassed) {
    const PointList a{{9, 0, 0}, {9, 60, 0}};
    bool found = true;
    float restartY = 123;
    check(false, a, {{10, 60, 50}, {10, 0, 0}}, found, restartY);
    EXPECT_FALSE(found);
    check(false, a, {{10, 0, 0}, {10, 60, 50}}, found, restartY);
    EXPECT_TRUE(found);
}

// When no point offends, found is set to false and restartY stays at 123, including when either
// list is empty.
TEST_F(NeighbourCheckTest, FindsNothingWithoutAnOffendingPointOrWithAnEmptyList) {
    struct Case {
        const char* name;
        PointList a, b;
    };
    const PointList apart{{0, 0, 0}, {0, 60, 0}};
    const PointList neighbour{{5, 0, 0}, {5, 60, 0}};
    const Case cases[] = {{"apart", apart, neighbour}, {"empty A", {}, neighbour}, {"empty B", apart, {}},
                          {"both empty", {}, {}}};
    for (const Case& c : cases)
        for (bool divergence : {false, true}) {
            bool found = true;
            float restartY = 123;
            check(divergence, c.a, c.b, found, restartY);
            EXPECT_FALSE(found) << c.name;
            EXPECT_EQ(restartY, 123) << c.name;
        }
}

// ---------------------------------------------------------------------------------------------
// End distance

class EndDistanceTest : public GeometryTest {
protected:
    // Marker files 0, 1, 2 (empty) and 4 are written, and file 3 never is. With numberOfFilament
    // 4, index 4 lies past the count.
    void SetUp() override {
        GeometryTest::SetUp();
        write(0, {{0, 0, 0}, {4, 100, 0}});
        write(1, {{10, 0, 0}, {10, 50, 0}});
        write(2, {});
        write(4, {{1, 1, 1}});
    }
    // The file path joins the prefix setting with the index, the same form the distance call reads
    // back, and the write's output is captured.
    void write(int index, const PointList& points) {
        captureStdout([&] {
            map.writeDataInCMMFormat(dir.file("filament_backtracked_" + std::to_string(index) + ".cmm"), points, "f",
                                     index);
        });
    }
    // Keeps what the distance call prints in output, so a test can tell whether it tried to read a
    // missing file.
    float distance(int i, int j) {
        float result = 0;
        output = captureStdout([&] { result = map.calculateXcoordDistanceBetweenFilamentEndpoints(i, j); });
        return result;
    }

    TempDir dir;
    // The prefix points into the temporary directory, so the files write creates are the ones the
    // distance call reads.
    ScopedSetting<std::string> prefix{filamentOutputFilenameAfterBacktracking, dir.file("filament_backtracked_")};
    ScopedSetting<int> count{numberOfFilament, 4};
    std::string output;
};

// Filament 1 ends before filament 0, so the gap is taken at Y 50 whichever index comes first.
TEST_F(EndDistanceTest, MeasuresAtTheYWhereTheFirstFilamentEnds) {
    ScopedSetting<int> direction(filamentDirection, 1);
    EXPECT_EQ(distance(0, 1), 8);  // filament 1 ends at Y 50, where filament 0 lies at X 2
    EXPECT_EQ(distance(1, 0), 8);
}

// Filament 1 is rewritten to run from Y 70 down to Y 20. The expected 10 is the X gap between its
// point at Y 20 and filament 0's point at Y 0.
TEST_F(EndDistanceTest, DescendingMeasuresBetweenTheEndPoints) {
    ScopedSetting<int> direction(filamentDirection, -1);
    write(1, {{12, 70, 0}, {10, 20, 0}});
    EXPECT_EQ(distance(0, 1), 10);
    EXPECT_EQ(distance(1, 0), 10);
}

// Only the missing file makes the call print anything; out-of-range indices and a file without
// markers give NaN silently.
TEST_F(EndDistanceTest, IsNaNWithoutTwoFilamentsToMeasure) {
    ScopedSetting<int> direction(filamentDirection, 1);
    struct Case {
        const char* name;
        int i, j;
        bool readsMissingFile;
    };
    for (const Case& c : {Case{"index past the count", 0, 4, false}, Case{"negative index", -1, 0, false},
                          Case{"both past the count", 4, 5, false}, Case{"file without markers", 2, 0, false},
                          Case{"missing file", 0, 3, true}}) {
        EXPECT_TRUE(std::isnan(distance(c.i, c.j))) << c.name;
        EXPECT_EQ(output.empty(), !c.readsMissingFile) << c.name;
    }
    // A NaN distance fails both comparisons, so a threshold test on it takes neither branch.
    EXPECT_FALSE(distance(0, 4) < 5);
    EXPECT_FALSE(distance(0, 4) >= 5);
}

}  // namespace
