/*
 * These tests drive the filament repair code in MRC. A pick takes the densest column in part of
 * one row of pathDensity, then clears the cells around it. A retrace makes picks at set row
 * offsets from its start, up to near its end. The kept piece of a filament runs up to a restart Y.
 * fixAllFilament joins the kept piece, the restart point and the retraced rest, checks the result
 * against a neighbour level by level, and writes retraced and smoothed marker files that the tests
 * read back. Each test first calls load, which starts a tracer run with a direction and filament
 * count and normalises density; path arrays are filled by hand wherever a pick's writes are
 * checked.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tests/filament/SkelmarFixture.h"
#include "tests/support/PathArrays.h"

namespace {

// Density a pick writes into each cell it clears in pathDensity, paired with parent -10 in path.
constexpr float cleared = -100000.0f;

// A map with one bright column (density 10 in every row and section), density 1 elsewhere.
DensityFunction brightColumn(int column) {
    return [column](int x, int, int) { return x == column ? 10.0f : 1.0f; };
}

class FilamentRepair : public ::testing::Test {
protected:
    // Loads the map at the given size, starts a tracer run with the trace direction and filament
    // count, then normalises densities. Every test calls it before using map.
    void load(int nx, int ny, int nz, const DensityFunction& density, int direction = 1, int filaments = 4) {
        TestMapHeader header;
        header.nx = nx;
        header.ny = ny;
        header.nz = nz;
        loadTestMap(map, dir, header, density);
        startTracerRun(dir, direction, filaments);
        map.normalizeDensity();
    }

    // Sets every cell of pathDensity and path, so a test can tell which cells a call rewrote.
    void fillPathArrays(float density, int parent) {
        map.pathDensity.fill(density);
        map.path.fill(parent);
    }

    TempDir dir;
    MRC map;
};

// The retraced file of id holds exactly the expected points, in order.
void expectRetracedPoints(MRC& map, int id, const PointList& expected, const char* name) {
    // The sizes must match before X, Y and Z of each point are compared exactly.
    const PointList written = readMarkers(map, retracedFilamentFile(id));
    ASSERT_EQ(written.size(), expected.size()) << name;
    for (std::size_t k = 0; k < written.size(); ++k) {
        EXPECT_EQ(written[k].xCor, expected[k].xCor) << name << " point " << k;
        EXPECT_EQ(written[k].yCor, expected[k].yCor) << name << " point " << k;
        EXPECT_EQ(written[k].zCor, expected[k].zCor) << name << " point " << k;
    }
}

struct PickCase {
    const char* name;
    int oldX, left, right;
    int expectedX;
};

// A pick scans columns oldX - left to oldX + right of the voxel's row in pathDensity, clipped to
// the map, and keeps the first largest. For oldX 10 with left 2 and right 1, the values of 5 at
// columns 8 and 10 tie and 8 wins. A window wholly off the map leaves the column unchanged.
TEST_F(FilamentRepair, PickTakesTheFirstLargestColumnOfTheClippedWindow) {
    const PickCase cases[] = {
        {"largest inside window", 10, 2, 2, 12},
        {"tie goes to the lower column", 10, 2, 1, 8},
        {"one-sided window to the right", 10, 0, 1, 10},
        {"window clipped at column 0", 1, 4, 0, 0},
        {"window wholly left of the map keeps the column", -10, 2, 2, -10},
    };
    // Column -1 lies off the map, so the map density is even and only the path arrays decide.
    load(40, 4, 3, brightColumn(-1));
    for (const PickCase& c : cases) {
        // Refilled before each case, since a pick clears and marks its row.
        fillPathArrays(cleared, -10);
        map.pathDensity.set(8, 2, 1, 5);
        map.pathDensity.set(10, 2, 1, 5);
        map.pathDensity.set(12, 2, 1, 9);
        map.pathDensity.set(0, 2, 1, 4);
        map.pathDensity.set(12, 1, 1, 99);  // another row: never looked at
        Index voxel(c.oldX, 2, 1);
        map.findMaxDenseVoxelFromRow(voxel, c.left, c.right);
        EXPECT_EQ(voxel.xIndex, c.expectedX) << c.name;
        EXPECT_EQ(voxel.yIndex, 2) << c.name;
        EXPECT_EQ(voxel.zIndex, 1) << c.name;
    }
}

// After a pick, columns oldX - 22 to oldX + 22 of the row, clipped to the map, hold the cleared
// density and parent -10. The picked cell holds density 0 and parent -1, and every other cell
// keeps 3 and 7. For oldX 5 the cleared span is cut to 0 through 27.
TEST_F(FilamentRepair, PickClearsItsRowAroundTheOldColumnAndMarksThePickedCell) {
    load(60, 4, 3, brightColumn(-1));
    for (const int oldX : {30, 5}) {
        fillPathArrays(3, 7);
        map.pathDensity.set(oldX + 2, 2, 1, 50);
        Index voxel(oldX, 2, 1);
        map.findMaxDenseVoxelFromRow(voxel, 2, 2);
        ASSERT_EQ(voxel.xIndex, oldX + 2);
        for (int x = 0; x < 60; ++x)
            for (int y = 0; y < 4; ++y)
                for (int z = 0; z < 3; ++z) {
                    float density = 3;
                    int parent = 7;
                    if (y == 2 && z == 1 && x >= oldX - 22 && x <= oldX + 22) {
                        density = x == oldX + 2 ? 0.0f : cleared;
                        parent = x == oldX + 2 ? -1 : -10;
                    }
                    ASSERT_EQ(map.pathDensity(x, y, z), density) << oldX << " " << x << " " << y << " " << z;
                    ASSERT_EQ(map.path(x, y, z), parent) << oldX << " " << x << " " << y << " " << z;
                }
    }
}

// Rows 4 and -1 and sections 3 and -1 fall outside the 40 by 4 by 3 map. For these the pick leaves
// the column unchanged and writes no cell.
TEST_F(FilamentRepair, PickInARowOrSectionOutsideTheMapTouchesNothing) {
    load(40, 4, 3, brightColumn(-1));
    for (const Index outside : {Index(10, 4, 1), Index(10, -1, 1), Index(10, 2, 3), Index(10, 2, -1)}) {
        fillPathArrays(3, 7);
        Index voxel = outside;
        map.findMaxDenseVoxelFromRow(voxel, 2, 2);
        EXPECT_EQ(voxel.xIndex, 10);
        for (const float density : allCells(map.pathDensity)) ASSERT_EQ(density, 3.0f);
        for (const int parent : allCells(map.path)) ASSERT_EQ(parent, 7);
    }
}

struct RetraceCase {
    const char* name;
    int direction;
    int startRow, endRow, depth;
    std::vector<int> pickRows;
};

// At depth 2 the first pick comes 111 rows after the start and the next every 25; at depth 16 the
// offsets are 181 and 53. A pick is made only if it lies more than 10 rows before the end. For end
// 147 the pick at 136 lies 11 rows short and is kept; for end 146 it lies 10 short and is dropped.
// Downward traces count rows below the start, so 200 - 111 = 89 for end 78.
TEST_F(FilamentRepair, RetracePicksAfterItsThresholdAndStopsTenRowsBeforeTheEnd) {
    const RetraceCase cases[] = {
        {"start within ten rows of the end", 1, 0, 10, 2, {}},
        {"start past the end", 1, 50, 20, 2, {}},
        {"one row short of the first pick", 1, 0, 121, 2, {}},
        {"first pick after 111 rows", 1, 0, 122, 2, {111}},
        {"one row short of the second pick", 1, 0, 146, 2, {111}},
        {"second pick 25 rows later", 1, 0, 147, 2, {111, 136}},
        {"deepest level picks after 181 rows, then every 53", 1, 0, 245, 16, {181, 234}},
        {"downward, one row short", -1, 200, 79, 2, {}},
        {"downward first pick", -1, 200, 78, 2, {89}},
    };
    load(40, 260, 5, brightColumn(20));
    for (const RetraceCase& c : cases) {
        map.normalizeDensity();
        // Set directly rather than through ScopedSetting; each case assigns its own value.
        filamentDirection = c.direction;
        const Index start(20, c.startRow, 2);
        map.setInitialDensity(start, 22);
        PointList picks;
        // With left 4 and right 0, the bright column 20 under the start keeps every pick on X 20.
        map.retraceFilament(start, start, Index(20, c.endRow, 2), picks, 4, 0, c.depth);
        ASSERT_EQ(picks.size(), c.pickRows.size()) << c.name;
        for (std::size_t k = 0; k < picks.size(); ++k) {
            EXPECT_EQ(picks[k].yCor, static_cast<float>(c.pickRows[k])) << c.name;
            EXPECT_EQ(picks[k].xCor, 20.0f) << c.name;
            EXPECT_EQ(picks[k].zCor, 2.0f) << c.name;
        }
    }
}

TEST_F(FilamentRepair, FirstPickStaysOnTheSideOfTheWindow) {
    struct SideCase {
        int left, right;
        float pick;
    };
    // The bright column lies 4 columns left of the start: only the left-opening window reaches it. The
    // right-opening window holds background only, where all columns tie and the lowest one wins.
    const SideCase cases[] = {{4, 0, 20}, {0, 4, 24}};
    // Only one pick fits: row 111 lies more than 10 rows before 130, but row 136 does not.
    load(60, 200, 5, brightColumn(20));
    for (const SideCase& c : cases) {
        map.normalizeDensity();
        const Index start(24, 0, 2);
        map.setInitialDensity(start, 22);
        PointList picks;
        map.retraceFilament(start, start, Index(24, 130, 2), picks, c.left, c.right, 2);
        ASSERT_EQ(picks.size(), 1u);
        EXPECT_EQ(picks[0].xCor, c.pick);
    }
}

// Section 4 lies outside the 4-section map. The picks keep column 30 and no row of the path arrays
// changes during the retrace, except that afterwards section 3 holds the cleared density and
// parent -10 from x 8 to 52 (30 ± 22) in every row.
TEST_F(FilamentRepair, RetraceInASectionOutsideTheMapOnlyClearsAroundItsLastColumn) {
    load(60, 200, 4, brightColumn(20));
    fillPathArrays(3, 7);
    const Index start(30, 0, 4);
    PointList picks;
    map.retraceFilament(start, start, Index(30, 160, 4), picks, 4, 0, 2);
    ASSERT_EQ(picks.size(), 2u);
    EXPECT_EQ(picks[0].xCor, 30.0f);
    EXPECT_EQ(picks[1].xCor, 30.0f);
    for (int x = 0; x < 60; ++x)
        for (int y = 0; y < 200; ++y)
            for (int z = 0; z < 4; ++z) {
                const bool inFinalClear = z == 3 && x >= 8 && x <= 52;
                ASSERT_EQ(map.pathDensity(x, y, z), inFinalClear ? cleared : 3.0f) << x << " " << y << " " << z;
                ASSERT_EQ(map.path(x, y, z), inFinalClear ? -10 : 7);
            }
}

struct KeptPieceCase {
    const char* name;
    int direction;
    // Restart Y that ends the kept piece.
    float y;
    std::vector<float> rows;  // in any order
    std::vector<float> kept;
};

// The kept piece holds every point from the start up to y inclusive, ordered along the trace
// direction whatever the input order. Rows 42, 0, 63, 21 with y 30 keep 0 and 21, and downward
// with y 42 they keep 63 and 42.
TEST_F(FilamentRepair, KeptPieceRunsFromTheStartUpToTheRestartY) {
    const KeptPieceCase cases[] = {
        {"a point on y belongs to the piece", 1, 21, {42, 0, 63, 21}, {0, 21}},
        {"between points", 1, 30, {42, 0, 63, 21}, {0, 21}},
        {"before the start", 1, -5, {42, 0, 63, 21}, {}},
        {"beyond the end", 1, 99, {42, 0, 63, 21}, {0, 21, 42, 63}},
        {"downward", -1, 42, {0, 63, 21, 42}, {63, 42}},
    };
    load(4, 4, 4, brightColumn(-1));
    for (const KeptPieceCase& c : cases) {
        filamentDirection = c.direction;
        PointList filament;
        for (float y : c.rows) filament.push_back({1, y, 2});
        PointList kept;
        map.getPathBeforeIntersection(c.y, filament, kept);
        ASSERT_EQ(kept.size(), c.kept.size()) << c.name;
        for (std::size_t k = 0; k < kept.size(); ++k) EXPECT_EQ(kept[k].yCor, c.kept[k]) << c.name;
    }
}

// Both pieces are appended after what merged already holds, first then second, without sorting by
// Y.
TEST_F(FilamentRepair, MergeAppendsBothPiecesUnsorted) {
    load(4, 4, 4, brightColumn(-1));
    PointList merged{{9, 9, 9}};
    map.mergePath({{1, 50, 0}, {2, 10, 0}}, {{3, 30, 0}}, merged);
    ASSERT_EQ(merged.size(), 4u);
    const float expectedRows[] = {9, 50, 10, 30};
    for (std::size_t k = 0; k < merged.size(); ++k) EXPECT_EQ(merged[k].yCor, expectedRows[k]);
}

struct RepairCase {
    const char* name;
    int direction;
    PointList filament;
    float restartY;
    PointList expected;
};

// With restart 100 the kept piece ends at 84 and the restart point, at Z 5.5, follows. A first
// pick at 211 would pass the end at 189, so only the end point is added. A restart before the
// start falls back to row 1, so the picks come at 1 + 111 = 112 and then every 25 while more than
// 10 rows before 189. Downward the picks are 188 - 111 = 77, then 52 and 27.
TEST_F(FilamentRepair, RepairJoinsTheKeptPieceWithTheRetracedRest) {
    const RepairCase cases[] = {
        {"restart inside: no room for a pick",
         1,
         straightFilament(20, 5, 0, 189),
         100,
         {{20, 0, 5}, {20, 21, 5}, {20, 42, 5}, {20, 63, 5}, {20, 84, 5}, {20, 100, 5.5f}, {20, 189, 5}}},
        {"restart before the start: one row after it, then picks",
         1,
         straightFilament(20, 5, 0, 189),
         -5,
         {{20, 0, 5}, {20, 1, 5.5f}, {20, 112, 5}, {20, 137, 5}, {20, 162, 5}, {20, 189, 5}}},
        {"downward, restart before the start",
         -1,
         straightFilament(20, 5, 189, 0, -21),
         300,
         {{20, 189, 5}, {20, 188, 5.5f}, {20, 77, 5}, {20, 52, 5}, {20, 27, 5}, {20, 0, 5}}},
    };
    for (const RepairCase& c : cases) {
        // Each case reloads the map with its own direction.
        load(60, 200, 10, brightColumn(20), c.direction);
        const PointList neighbour = straightFilament(32, 5, 0, 189);  // 12 columns away: neither problem
        // Depth 1 and side 1, compared against the next filament and written as filament 2.
        map.fixAllFilament(c.restartY, c.filament, neighbour, 1, 1, NextFilament, 2);
        EXPECT_EQ(markerSetName(retracedFilamentFile(2)), "Filament_backtracked_Filament_BB(10)_2_2") << c.name;
        expectRetracedPoints(map, 2, c.expected, c.name);
        // The smoothed file holds two markers more than the retraced one.
        EXPECT_EQ(readMarkers(map, smoothedFilamentFile(2)).size(), c.expected.size() + 2) << c.name;
        EXPECT_EQ(filamentEndPointDistance[2], 0.0f) << c.name;
    }
}

// The filament runs on column 20, between two dense paths 3 columns away on either side. The path
// on the side that the window opens toward is the less dense one: a window that opened both ways
// would pick the other.
TEST_F(FilamentRepair, SideSetsWhichWayTheFirstWindowOpens) {
    struct SideCase {
        const char* name;
        int side;
        int openSideColumn;   // density 10
        int otherSideColumn;  // density 20
    };
    const SideCase cases[] = {
        {"side -1 opens toward larger X only", -1, 23, 17},
        {"side 1 opens toward smaller X only", 1, 17, 23},
        {"so does any side other than -1", 0, 17, 23},
    };
    for (const SideCase& c : cases) {
        load(60, 200, 10, [c](int x, int, int) {
            if (x == c.openSideColumn) return 10.0f;
            return x == c.otherSideColumn ? 20.0f : 1.0f;
        });
        const PointList neighbour = straightFilament(20, 9, 0, 189);  // 4 sections away: neither problem
        // Restart -5 falls back to row 1, so the three picks come at 112, 137 and 162, and all
        // follow the open side's column.
        map.fixAllFilament(-5, straightFilament(20, 5, 0, 189), neighbour, 1, c.side, NextFilament, 2);
        EXPECT_EQ(markerSetName(retracedFilamentFile(2)), "Filament_backtracked_Filament_BB(10)_2_2") << c.name;
        const auto path = static_cast<float>(c.openSideColumn);
        const PointList expected = {{20, 0, 5}, {20, 1, 5.5f}, {path, 112, 5}, {path, 137, 5}, {path, 162, 5},
                                    {20, 189, 5}};
        expectRetracedPoints(map, 2, expected, c.name);
    }
}

// Filament 2 runs on column 30 with one stray point on row 101, and its neighbour on column 18 or 42:
// the stray point diverges from the neighbour (25 or more columns away) or overlaps it (on its
// column). The first retrace, from row 200, lies too close to the end on row 300 to pick, so the
// re-check finds the stray point and the second level retraces from row 96, where the two lie 12
// columns apart. Its picks follow the dense column 3 to the side its window opens toward (27 for
// side 1, 33 for side -1); the result neither diverges nor overlaps, so the third level writes it.
TEST_F(FilamentRepair, ReCheckSideFollowsTheProblemTheOrderAndThePlaneStart) {
    struct ReCheckCase {
        const char* name;
        FilamentComparisonOrder order;
        bool firstOnPlane;
        float neighbourColumn;
        float strayColumn;
        float retracedColumn;
    };
    const ReCheckCase cases[] = {
        {"divergence from the previous filament: toward smaller X", PreviousFilament, false, 18, 55, 27},
        {"divergence from the next filament: toward larger X", NextFilament, false, 42, 5, 33},
        {"divergence, first on its plane: toward larger X", PreviousFilament, true, 18, 55, 33},
        {"overlap with the previous filament: toward larger X", PreviousFilament, false, 18, 18, 33},
        {"overlap with the next filament: toward smaller X", NextFilament, false, 42, 42, 27},
        {"overlap, first on its plane: toward smaller X", PreviousFilament, true, 18, 18, 27},
    };
    for (const ReCheckCase& c : cases) {
        load(60, 310, 10, [](int x, int, int) { return x == 27 || x == 33 ? 10.0f : 1.0f; });
        // Set for filament 2, the id passed below. Compared with the previous filament, it
        // reverses the side chosen for both kinds of problem.
        isFirstFilemantOnPlane[2] = c.firstOnPlane;
        // Only the point at row 101 leaves column 30.
        const PointList filament = {{30, 0, 5}, {30, 100, 5}, {c.strayColumn, 101, 5}, {30, 102, 5}, {30, 300, 5}};
        const PointList neighbour = straightFilament(c.neighbourColumn, 5, 0, 300);
        // Restart 200 with the end at 300 leaves no room for a pick at the first level.
        map.fixAllFilament(200, filament, neighbour, 1, 1, c.order, 2);
        EXPECT_EQ(markerSetName(retracedFilamentFile(2)), "Filament_backtracked_Filament_BB(10)_2_2") << c.name;
        const float column = c.retracedColumn;
        expectRetracedPoints(map, 2,
                             {{30, 0, 5}, {30, 96, 5.5f}, {column, 212, 5}, {column, 239, 5}, {column, 266, 5},
                              {30, 300, 5}},
                             c.name);
    }
}

// The neighbour diverges at every row, so each level finds the problem again. Depth 16 writes the
// failed name at once, with the filament as passed. Depth 15 gets one retrace first: 7 points,
// with the restart point's Z of 5.5 at index 5. Even from depth 1, the failed file for id 3 comes
// with a smoothed file.
TEST_F(FilamentRepair, DepthLimitWritesTheFailedName) {
    load(60, 200, 10, brightColumn(20));
    const PointList filament = straightFilament(20, 5, 0, 189);
    const PointList diverging = straightFilament(45, 5, 0, 189);  // 25 columns away in every row

    map.fixAllFilament(100, filament, diverging, 16, 1, NextFilament, 1);
    EXPECT_EQ(markerSetName(retracedFilamentFile(1)), "Filament_failed_backtracked_Filament_BB(10)_1_1");
    EXPECT_EQ(readMarkers(map, retracedFilamentFile(1)).size(), filament.size());

    map.fixAllFilament(100, filament, diverging, 15, 1, NextFilament, 1);
    EXPECT_EQ(markerSetName(retracedFilamentFile(1)), "Filament_failed_backtracked_Filament_BB(10)_1_1");
    const PointList onceRetraced = readMarkers(map, retracedFilamentFile(1));
    ASSERT_EQ(onceRetraced.size(), 7u);
    EXPECT_EQ(onceRetraced[5].zCor, 5.5f);

    map.fixAllFilament(100, filament, diverging, 1, 1, NextFilament, 3);
    EXPECT_EQ(markerSetName(retracedFilamentFile(3)), "Filament_failed_backtracked_Filament_BB(10)_3_3");
    EXPECT_FALSE(readWholeFile(smoothedFilamentFile(3)).empty());
}

// An empty filament writes neither the retraced nor the smoothed file for id 0.
TEST_F(FilamentRepair, AnEmptyFilamentIsLeftAsItIs) {
    load(60, 200, 10, brightColumn(20));
    map.fixAllFilament(100, {}, straightFilament(45, 5, 0, 189), 1, 1, NextFilament, 0);
    EXPECT_FALSE(std::filesystem::exists(retracedFilamentFile(0)));
    EXPECT_FALSE(std::filesystem::exists(smoothedFilamentFile(0)));
}

}  // namespace
