// The centre of mass, the search window and the box rules of the seed search.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <vector>

#include "filament/BoxSeedSearch.h"
#include "tests/filament/SeedFinderMaps.h"

namespace {

// One voxel of density 2.5 in section 1 of an nx by 3 by nz map; the cases include a 1 by 1 map
// and voxels on the last column or the last section.
struct DenseVoxelCase {
    int nx, nz, x0, z0;
};

// A lone voxel at index x0 puts the centre at x0 + 1, so the centre is weighted by one-based
// indices; with x0 = 39 in a 40-column map the result is 40, one past the last index. The printed
// line is checked too, with two spaces between the values.
TEST(CentreOfMass, OneDenseVoxelLiesOneBeyondItsIndex) {
    const DenseVoxelCase cases[] = {{10, 12, 3, 7}, {1, 1, 0, 0}, {40, 5, 39, 4}, {6, 30, 0, 29}};
    for (const DenseVoxelCase& c : cases) {
        TempDir dir;
        MRC map;
        readSeedFinderMap(map, dir, c.nx, 3, c.nz,
                          [&](int x, int y, int z) { return y == 1 && x == c.x0 && z == c.z0 ? 2.5f : 0.0f; });
        int cx = -1;
        int cz = -1;
        const std::string printed = captureStdout([&] { map.findCenterOfMass(1, cx, cz); });
        EXPECT_EQ(cx, c.x0 + 1);
        EXPECT_EQ(cz, c.z0 + 1);
        EXPECT_EQ(printed, "centerX: " + std::to_string(c.x0 + 1) + "  centerZ: " + std::to_string(c.z0 + 1) + "\n");
    }
}

TEST(CentreOfMass, NegativeDensitiesCountAsTheyStandAndTheQuotientIsCutTowardZero) {
    TempDir dir;
    MRC map;
    // Densities 3 at x = 0 and -1 at x = 1 along z = 0: total 2, sx = 3 - 2 = 1, so cx = 0.5 -> 0.
    readSeedFinderMap(map, dir, 2, 1, 1, [](int x, int, int) { return x == 0 ? 3.0f : -1.0f; });
    int cx = -1;
    int cz = -1;
    captureStdout([&] { map.findCenterOfMass(0, cx, cz); });
    EXPECT_EQ(cx, 0);
    // Both voxels lie in z = 0, so cz is (3 · 1 + (-1) · 1) / 2 = 1, the one-based index of that
    // section.
    EXPECT_EQ(cz, 1);
}

// Each case makes the total density of section 0 zero or non-finite; in the 3 by 1 by 3 map the
// eight voxels of 1 cancel the -8 at the centre.
struct UndefinedCentreCase {
    const char* what;
    float density;  // of the voxel (1, 0, 1); every other voxel holds `others`
    float others;
};

// Every case must end the process with exit code 1. The regex is empty, so the message is checked
// through the captured standard output instead.
TEST(CentreOfMassDeathTest, NoCentreEndsTheRunWithAClearMessage) {
    const UndefinedCentreCase cases[] = {
        {"zero total", 0.0f, 0.0f},
        {"cancelling densities", -8.0f, 1.0f},
        {"NaN", std::numeric_limits<float>::quiet_NaN(), 1.0f},
        {"infinity", std::numeric_limits<float>::infinity(), 1.0f},
    };
    for (const UndefinedCentreCase& c : cases) {
        TempDir dir;
        MRC map;
        readSeedFinderMap(map, dir, 3, 1, 3,
                          [&](int x, int, int z) { return x == 1 && z == 1 ? c.density : c.others; });
        int cx = 0;
        int cz = 0;
        const std::string printed = captureStdout([&] {
            EXPECT_EXIT(map.findCenterOfMass(0, cx, cz), testing::ExitedWithCode(1), "") << c.what;
        });
        EXPECT_NE(printed.find("Section 0 has no centre of mass"), std::string::npos) << c.what << ": " << printed;
    }
}

// Section indices -1, 4 and INT_MAX all fall outside the four sections 0 to 3 and end the run; the
// message is compared for index 4 only.
TEST(CentreOfMassDeathTest, ASectionOutsideTheMapEndsTheRun) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 3, 4, 3, [](int, int, int) { return 1.0f; });
    int cx = 0;
    int cz = 0;
    for (int y : {-1, 4, INT_MAX})
        EXPECT_EXIT(map.findCenterOfMass(y, cx, cz), testing::ExitedWithCode(1), "") << y;
    const std::string printed =
        captureStdout([&] { EXPECT_EXIT(map.findCenterOfMass(4, cx, cz), testing::ExitedWithCode(1), ""); });
    EXPECT_EQ(printed, "Y index 4 lies outside the map, whose sections are 0 to 3\n");
}

// The window spans 100 on each side of the centre, and both ends are limited to the map size, the
// first also to 0. The end is never raised to 0, so a centre far on the low side gives an end
// below the first and no row or box starts. In the last case INT_MAX + 100 would not fit an int,
// yet the Z end comes out as 10, the map size.
TEST(SearchWindow, ClippedToTheMapOnEverySide) {
    struct Case {
        int cx, cz, nx, nz;
        SearchWindow expected;
    };
    const Case cases[] = {
        {150, 150, 300, 300, {50, 250, 50, 250}},  // inside
        {20, 250, 100, 300, {0, 100, 150, 300}},   // near the low X and high Z edges
        {-500, 900, 64, 64, {0, -400, 64, 64}},    // far outside: no row or box starts
        {INT_MIN, INT_MAX, 10, 10, {0, INT_MIN + 100, 10, 10}},
    };
    for (const Case& c : cases) {
        const SearchWindow w = clippedWindowAround(c.cx, c.cz, c.nx, c.nz);
        EXPECT_EQ(w.xFirst, c.expected.xFirst) << c.cx;
        EXPECT_EQ(w.xEnd, c.expected.xEnd) << c.cx;
        EXPECT_EQ(w.zFirst, c.expected.zFirst) << c.cz;
        EXPECT_EQ(w.zEnd, c.expected.zEnd) << c.cz;
    }
}

// The last centre whose boxes lie inside a map of INT_MAX columns and sections: its window ends
// beyond the int limit.
TEST(SearchWindow, UnclippedWindowNearTheIntLimitEndsBeyondIt) {
    // At INT_MAX - 95 the window runs from centre - 100 to centre + 100. Its end, INT_MAX + 5, is
    // compared as a 64-bit value, so the window must hold it without wrapping.
    constexpr int centre = INT_MAX - 95;
    ASSERT_TRUE(windowBoxesInsideMap(centre, centre, INT_MAX, INT_MAX));
    const SearchWindow w = windowAround(centre, centre);
    const std::int64_t last = std::int64_t{INT_MAX} + 5;
    EXPECT_EQ(w.xFirst, INT_MAX - 195);
    EXPECT_EQ(w.xEnd, last);
    EXPECT_EQ(w.zFirst, INT_MAX - 195);
    EXPECT_EQ(w.zEnd, last);
}

// Boxes count as inside only for centres from 100 to n - 95. With n = 195 that leaves 100 alone,
// whose window 0 to 200 ends 5 past the map; with n = 200 it leaves 105. Centres at INT_MIN or
// INT_MAX also give false.
TEST(SearchWindow, UnclippedBoxesInsideTheMapOnlyFromOneHundredToNMinus95) {
    struct Case {
        int cx, cz, nx, nz;
        bool inside;
    };
    const Case cases[] = {
        {100, 100, 195, 195, true},  {99, 100, 195, 195, false}, {100, 101, 195, 195, false},
        {105, 105, 200, 200, true},  {106, 105, 200, 200, false}, {150, 150, 300, 300, true},
        {INT_MIN, 100, 300, 300, false}, {100, INT_MAX, 300, 300, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(windowBoxesInsideMap(c.cx, c.cz, c.nx, c.nz), c.inside) << c.cx << " " << c.cz;
}

// One box as the search reports it.
struct Box {
    // Corner at which the box starts.
    int xStart, zStart;
    // Densest admitted voxel reported for the box.
    int bestX, bestZ;
    bool operator==(const Box&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Box& b) {
        return out << "box at (" << b.xStart << ", " << b.zStart << ") best (" << b.bestX << ", " << b.bestZ << ")";
    }
};

// Collects the listener calls in the order the search makes them: one row start per row, one
// update each time a box's best voxel is replaced, and one entry per finished box. The field
// complete holds what searchBoxes returned.
struct SearchRecord {
    std::vector<int> rowStarts;
    std::vector<Box> boxes;
    int updates = 0;
    bool complete = false;
};

// A single-section map of even density, so the search runs on section 0.
VoxelArray<float> sectionOf(int nx, int nz, float density) {
    VoxelArray<float> cube;
    cube.allocate(nx, 1, nz);
    std::fill(cube.data(), cube.data() + cube.size(), density);
    return cube;
}

// The callbacks append in call order, so the tests index boxes as 27 * row + box. The box callback
// also checks that the best voxel lies in section 0, the section searched.
SearchRecord search(const VoxelArray<float>& cube, const SearchWindow& window) {
    SearchRecord record;
    const BoxSearchListener listener{
        [&](int zStart) { record.rowStarts.push_back(zStart); },
        [&](const Index&) { ++record.updates; },
        [&](int xStart, int zStart, const Index& best) {
            EXPECT_EQ(best.yIndex, 0);
            record.boxes.push_back({xStart, zStart, best.xIndex, best.zIndex});
        }};
    record.complete = searchBoxes(cube, 0, window, listener);
    return record;
}

// Window 50 to 250 on a 300 by 300 section gives 27 rows of 27 boxes, each row and each box 7
// beyond the previous best. The first box of a row keeps its corner, while later boxes report
// zStart + 4.
TEST(BoxSearch, EvenDensityGivesTheFirstBoxItsCornerAndLaterBoxesTheirLowestAdmittedZ) {
    const SearchRecord record = search(sectionOf(300, 300, 1.0f), {50, 250, 50, 250});
    ASSERT_TRUE(record.complete);
    ASSERT_EQ(record.rowStarts.size(), 27u);
    ASSERT_EQ(record.boxes.size(), 729u);
    for (int j = 0; j < 27; ++j) {
        EXPECT_EQ(record.rowStarts[j], 50 + 7 * j);
        EXPECT_EQ(record.boxes[27 * j], (Box{50, 50 + 7 * j, 50, 50 + 7 * j}));
        for (int k = 1; k < 27; ++k)
            EXPECT_EQ(record.boxes[27 * j + k], (Box{50 + 7 * k, 50 + 7 * j, 50 + 7 * k, 54 + 7 * j})) << j << " " << k;
    }
    EXPECT_EQ(record.boxes.back(), (Box{232, 232, 232, 236}));
    EXPECT_EQ(record.updates, 729);  // equal densities never replace the first admitted voxel
}

// A spike of density 9 is set beside the voxel of 3 at (1, 7), and secondBox is the box expected
// second.
struct BandCase {
    const char* what;
    int spikeX, spikeZ;
    Box secondBox;  // window {0, 40, 0, 40}; the first box's best is set at (1, 7)
};

// The first box of the first row (x 0..10, z 0..10) has its best at (1, 7), so the second box starts at
// x = 8 and admits z from prevZ - 2 = 5 to zStart + 9 = 9.
TEST(BoxSearch, LaterBoxesAdmitOnlyTheZBandAfterThePreviousMaximum) {
    // A z of 10 or 4 lies outside the band 5 to 9, and an x of 19 lies outside the second box's
    // columns 8 to 18. Those spikes leave the box on its first admitted voxel, (8, 5), while
    // spikes at z 5 and z 9 are taken.
    const BandCase cases[] = {
        {"spike at zStart + 10", 12, 10, {8, 0, 8, 5}},
        {"spike at prevZ - 3", 12, 4, {8, 0, 8, 5}},
        {"spike at prevZ - 2", 12, 5, {8, 0, 12, 5}},
        {"spike at zStart + 9", 18, 9, {8, 0, 18, 9}},
        {"spike beyond the box in X", 19, 6, {8, 0, 8, 5}},
    };
    for (const BandCase& c : cases) {
        VoxelArray<float> cube = sectionOf(40, 40, 1.0f);
        cube(1, 0, 7) = 3;
        cube(c.spikeX, 0, c.spikeZ) = 9;
        const SearchRecord record = search(cube, {0, 40, 0, 40});
        ASSERT_GE(record.boxes.size(), 2u) << c.what;
        EXPECT_EQ(record.boxes[0], (Box{0, 0, 1, 7})) << c.what;
        EXPECT_EQ(record.boxes[1], c.secondBox) << c.what;
        EXPECT_EQ(record.rowStarts[1], 14) << c.what;  // the first box's best z + 7
    }
}

TEST(BoxSearch, TheFirstBoxOfARowTakesItsDensestVoxelAnywhere) {
    VoxelArray<float> cube = sectionOf(40, 40, 1.0f);
    cube(4, 0, 10) = 5;  // at zStart + 10, which a later box would never admit
    const SearchRecord record = search(cube, {0, 40, 0, 40});
    EXPECT_EQ(record.boxes[0], (Box{0, 0, 4, 10}));
    // The next row starts at the first box's best z plus 7, 10 + 7 = 17.
    EXPECT_EQ(record.rowStarts[1], 17);
}

// Two voxels of 4 lie in the first box. (2, 8) beats (3, 2) on x, (2, 5) beats (2, 8) on z, and
// the same voxel set twice is still found.
TEST(BoxSearch, EqualMaximaGoToTheSmallestXThenTheSmallestZ) {
    struct Case {
        int firstX, firstZ, secondX, secondZ;
        int bestX, bestZ;
    };
    const Case cases[] = {{3, 2, 2, 8, 2, 8}, {2, 8, 2, 5, 2, 5}, {6, 6, 6, 6, 6, 6}};
    for (const Case& c : cases) {
        VoxelArray<float> cube = sectionOf(40, 40, 1.0f);
        cube(c.firstX, 0, c.firstZ) = 4;
        cube(c.secondX, 0, c.secondZ) = 4;
        const SearchRecord record = search(cube, {0, 40, 0, 40});
        EXPECT_EQ(record.boxes[0], (Box{0, 0, c.bestX, c.bestZ}));
    }
}

// A 15-column section admits no box. With no best z to add 7 to, each row moves on by 15, so rows
// at 0, 15 and 30 fit in 60 while one at 45 does not.
TEST(BoxSearch, ARowWithoutBoxesMovesOnByFifteen) {
    const SearchRecord record = search(sectionOf(15, 60, 1.0f), {0, 15, 0, 60});
    EXPECT_TRUE(record.complete);
    EXPECT_EQ(record.rowStarts, (std::vector<int>{0, 15, 30}));
    EXPECT_TRUE(record.boxes.empty());
}

// With only 15 sections in the window not even the first row starts, yet the search still reports
// completion.
TEST(BoxSearch, AWindowTooSmallForARowFindsNothing) {
    const SearchRecord record = search(sectionOf(20, 15, 1.0f), {0, 20, 0, 15});
    EXPECT_TRUE(record.complete);
    EXPECT_TRUE(record.rowStarts.empty());
}

// No voxel of -2.0e6 rises above the value the search starts a box's maximum from. The first box
// of the first row therefore has no best, the search returns false and reports no box.
TEST(BoxSearch, ABoxWithoutAnAdmittedVoxelAboveTheStartValueStopsTheSearch) {
    const SearchRecord record = search(sectionOf(40, 40, -2.0e6f), {0, 40, 0, 40});
    EXPECT_FALSE(record.complete);
    EXPECT_EQ(record.rowStarts.size(), 1u);
    EXPECT_TRUE(record.boxes.empty());
}

}  // namespace
