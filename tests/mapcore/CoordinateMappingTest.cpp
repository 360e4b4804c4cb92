#include <gtest/gtest.h>

#include <climits>
#include <cmath>

#include "tests/mapcore/MapFixture.h"

namespace {

// A map of 20 voxels along each axis whose X axis has the given cell length, sampling and start.
void loadMapWithXAxis(MRC& map, const TempDir& dir, float xLength, int mx, int nxStart, float xOrigin = 0) {
    TestMapHeader header{.nx = 20, .ny = 20, .nz = 20};
    header.xLength = xLength;
    header.mx = mx;
    header.nxStart = nxStart;
    header.xOrigin = xOrigin;
    loadTestMap(map, dir, header, [](int, int, int) { return 0.0f; });
}

TEST(CoordinateMapping, VoxelSizeDividesByTheSamplingIntervals) {
    TempDir dir;
    MRC map;
    loadMapWithXAxis(map, dir, 100, 50, -10);
    EXPECT_EQ(map.getApixX(), 2.0);
    EXPECT_EQ(map.getApixY(), 1.0);
}

TEST(CoordinateMapping, WorkedIndexAndCoordinate) {
    TempDir dir;
    MRC map;
    loadMapWithXAxis(map, dir, 100, 50, -10);
    Coordinate c;
    map.getCoordinateFromIndex(15, 3, 4, c);
    EXPECT_EQ(c.xCor, 10.0f);
    EXPECT_EQ(c.yCor, 3.0f);
    EXPECT_EQ(c.zCor, 4.0f);
    Index i;
    map.getIndexFromCoordinate(10, 3, 4, i);
    EXPECT_EQ(i.xIndex, 15);
    map.getIndexFromCoordinate(9.9f, 3, 4, i);
    EXPECT_EQ(i.xIndex, 14);
}

TEST(CoordinateMapping, CutsTowardZeroAndNeverClamps) {
    TempDir dir;
    MRC map;
    loadMapWithXAxis(map, dir, 40, 20, 0);
    Index i;
    map.getIndexFromCoordinate(-1, 0, 0, i);
    EXPECT_EQ(i.xIndex, 0);
    map.getIndexFromCoordinate(-3, 0, 0, i);
    EXPECT_EQ(i.xIndex, -1);
    map.getIndexFromCoordinate(1000, 0, 0, i);
    EXPECT_EQ(i.xIndex, 500);
}

TEST(CoordinateMapping, SinglePrecisionVoxelSizeMakesTheRoundTripLossy) {
    TempDir dir;
    MRC map;
    loadMapWithXAxis(map, dir, 120, 100, 0);
    Coordinate c;
    map.getCoordinateFromIndex(5, 0, 0, c);
    EXPECT_EQ(c.xCor, 6.0f);
    Index i;
    map.getIndexFromCoordinate(6, 0, 0, i);
    EXPECT_EQ(i.xIndex, 4);
}

TEST(CoordinateMapping, CallersCutYBeforeTheOriginIsSubtracted) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 20, .ny = 20, .nz = 20};
    header.yOrigin = 0.5f;
    loadTestMap(map, dir, header, [](int, int, int) { return 0.0f; });
    Index i;
    map.getIndexFromCoordinate(0, static_cast<int>(12.9f), 0, i);
    EXPECT_EQ(i.yIndex, 11);  // (12 - 0.5) / 1
}

TEST(CoordinateMapping, AxisFormsComputeInSinglePrecision) {
    MRC map;
    EXPECT_EQ(map.getCoordinateAtAxisFromIndex(15, 0, 2, -10), 10.0f);
    EXPECT_EQ(map.getIndexAtAxisFromCoordinate(10, 0, 2, -10), 15);
    EXPECT_EQ(map.getIndexAtAxisFromCoordinate(-3, 0, 2, 0), -1);
}

TEST(CoordinateMapping, CoordinatesBeyondIntRangeGiveAnIndexOutsideEveryMap) {
    TempDir dir;
    MRC map;
    loadMapWithXAxis(map, dir, 20, 20, 0);
    Index i;
    map.getIndexFromCoordinate(1e30f, 0, std::nanf(""), i);
    EXPECT_LT(i.xIndex, 0);
    EXPECT_LT(i.zIndex, 0);
}

// Starts at the int limits on every axis, voxel size 1 and origin 0: the index and the start are summed
// beyond the range of int, and the coordinate is that sum rounded to float (floats near 2^31 lie 128
// and 256 apart), so the round trip gives back exactly the indices whose sum a float holds. Y is
// checked one way only: its coordinate goes back through an int, which holds no value from 2^31 on.
TEST(CoordinateMapping, StartsAtTheIntLimitsMapWithoutWrapping) {
    struct Case {
        int start;
        int index;
        float coordinate;
        int indexBack;
    };
    constexpr int nearMax = INT_MAX - 47;
    constexpr int nearMin = INT_MIN + 40;
    const Case cases[] = {
        {nearMax, 48, 2147483648.0f, 48},    // the sum is 2^31
        {nearMax, 304, 2147483904.0f, 304},  // 2^31 + 256
        {nearMax, 0, 2147483648.0f, 48},     // rounded up to 2^31
        {nearMax, -80, 2147483520.0f, -80},
        {nearMin, -40, -2147483648.0f, -40},
        {nearMin, -296, -2147483904.0f, -296},  // 256 below INT_MIN
        {nearMin, 0, -2147483648.0f, -40},
        {INT_MAX, INT_MAX, 4294967296.0f, INT_MIN},  // the index back lies beyond int
    };
    TempDir dir;
    for (const Case& c : cases) {
        MRC map;
        TestMapHeader header{.nx = 20, .ny = 20, .nz = 20};
        header.nxStart = header.nyStart = header.nzStart = c.start;
        loadTestMap(map, dir, header, [](int, int, int) { return 0.0f; });
        Coordinate coordinate;
        map.getCoordinateFromIndex(c.index, c.index, c.index, coordinate);
        EXPECT_EQ(coordinate.xCor, c.coordinate) << c.start << " + " << c.index;
        EXPECT_EQ(coordinate.yCor, c.coordinate) << c.start << " + " << c.index;
        EXPECT_EQ(coordinate.zCor, c.coordinate) << c.start << " + " << c.index;
        Index back;
        map.getIndexFromCoordinate(coordinate.xCor, 0, coordinate.zCor, back);
        EXPECT_EQ(back.xIndex, c.indexBack) << c.start << " + " << c.index;
        EXPECT_EQ(back.zIndex, c.indexBack) << c.start << " + " << c.index;
    }
}

}  // namespace
