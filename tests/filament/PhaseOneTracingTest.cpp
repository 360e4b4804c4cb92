/*
 * Tests phase one of the filament tracer, readSeedPointsNTraceFilaments. Each case loads a
 * synthetic map and starts a run through the fixture, writes the seeds as a CMM marker file, then
 * runs the phase with standard output captured. Checks cover the printed sorting and plane text,
 * the globals the phase leaves (numberOfFilament, isFirstFilemantOnPlane,
 * filamentEndPointDistance, mrcBeginY, mrcEndY) and the per-filament marker files. load has to
 * come before writeSeeds and runPhaseOne in every case. Overlap counting is tested apart from the
 * phase: retraced files are written directly, then getNumberOfOverlappingSegments is called.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "tests/filament/SkelmarFixture.h"

namespace {

// Density 10 in the columns of the given X positions (every row and section), 1 elsewhere.
DensityFunction brightColumns(std::vector<int> columns) {
    // The column list is captured by value so the returned function can outlive the argument. Only
    // X decides the density.
    return [columns](int x, int, int) {
        for (int column : columns)
            if (x == column) return 10.0f;
        return 1.0f;
    };
}

// Tests that loop call load once per case on the same dir and map, so each case reloads the map
// and starts its run again before writing seeds.
class PhaseOneTracing : public ::testing::Test {
protected:
    // The direction defaults to 1; EndRowFollowsTheDirection also passes -1.
    void load(int nx, int ny, int nz, const DensityFunction& density, int direction = 1) {
        TestMapHeader header;
        header.nx = nx;
        header.ny = ny;
        header.nz = nz;
        loadTestMap(map, dir, header, density);
        startTracerRun(dir, direction);
    }

    // Seeds always go to seeds.cmm with set name "seeds" and id 0, the same file runPhaseOne
    // reads.
    void writeSeeds(const PointList& seeds) { map.writeDataInCMMFormat(dir.file("seeds.cmm"), seeds, "seeds", 0); }

    std::string runPhaseOne() {
        // Returns everything the phase printed, so tests can compare it as exact text.
        return captureStdout([&] { map.readSeedPointsNTraceFilaments(dir.file("seeds.cmm")); });
    }

    TempDir dir;
    MRC map;
};

// The k-th seed also gets X 10 + 10k, so seeds in the same plane keep their list order once sorted
// by X.
struct PlaneCase {
    const char* name;
    std::vector<float> seedZ;  // all seeds at X 10 + 10 * position, row 5
    std::vector<bool> firstOnPlane;
    std::string planeLines;
};

// For "two planes", Z 31, 10, 30, 12 sort into Z 10 and 12, then 30 and 31. The gap from 12 to 30
// is 18, more than 8, so the seeds split there. One "Seed Plane" line is printed per plane except
// the last, giving its first and last filament: "0 1" for two planes, "0 0" and "1 1" for three.
TEST_F(PhaseOneTracing, SplitsTheSeedsIntoPlanesAtZGapsOfMoreThanEightVoxels) {
    const PlaneCase cases[] = {
        {"two planes", {31, 10, 30, 12}, {true, false, true, false}, "Seed Plane: 0 1\n"},
        {"a gap of exactly eight voxels stays in the plane", {10, 18}, {true, false}, ""},
        {"three planes", {5, 40, 20}, {true, true, true}, "Seed Plane: 0 0\nSeed Plane: 1 1\n"},
        {"one seed", {7}, {true}, ""},
        {"no seed", {}, {}, ""},
    };
    for (const PlaneCase& c : cases) {
        // No bright column, so the density is 1 everywhere.
        load(60, 50, 45, brightColumns({}));
        PointList seeds;
        for (std::size_t k = 0; k < c.seedZ.size(); ++k)
            seeds.push_back({10.0f + 10.0f * static_cast<float>(k), 5, c.seedZ[k]});
        writeSeeds(seeds);
        const std::string output = runPhaseOne();
        // Apart from the plane lines, the expected text is the same for every case, including one
        // seed and no seed at all.
        const std::string expected = "Sorting Seed Points....\n-------------------------------------------\n" +
                                     c.planeLines +
                                     "-------------------------------------------\n\nTracing start.........\n"
                                     "Phase 1: tracing using only density\nPhase-1 completed\n\n";
        EXPECT_EQ(output, expected) << c.name;
        // Every seed becomes one filament, even on flat density. With no seed the count is 0 and
        // both vectors are empty.
        EXPECT_EQ(numberOfFilament, static_cast<int>(c.seedZ.size())) << c.name;
        EXPECT_EQ(isFirstFilemantOnPlane, c.firstOnPlane) << c.name;
        EXPECT_EQ(filamentEndPointDistance.size(), c.seedZ.size()) << c.name;
    }
}

// The plane gap is measured in voxel sizes along Z, whatever the voxel size along X.
TEST_F(PhaseOneTracing, PlaneGapIsEightVoxelSizesAlongZ) {
    struct VoxelSizeCase {
        const char* name;
        float voxelSizeX, voxelSizeZ;
        std::vector<float> seedZ;  // seeds at X 10, 20, ... on row 5
        std::vector<bool> firstOnPlane;
        std::string planeLines;
    };
    // With Z voxels of 2 the threshold is 8 × 2 = 16, so 16 stays in the plane and 16.5 splits.
    // With X voxels of 2 and Z voxels of 1 it stays 8, so 9 splits.
    const VoxelSizeCase cases[] = {
        {"Z voxels of 2: a gap of 12 stays in the plane", 1, 2, {10, 22}, {true, false}, ""},
        {"Z voxels of 2: a gap of exactly 16 stays in the plane", 1, 2, {10, 26}, {true, false}, ""},
        {"Z voxels of 2: a gap of 16.5 splits", 1, 2, {10, 26.5f}, {true, true}, "Seed Plane: 0 0\n"},
        {"X voxels of 2: a gap of 9 splits", 2, 1, {10, 19}, {true, true}, "Seed Plane: 0 0\n"},
        {"X voxels of 2: a gap of exactly 8 stays in the plane", 2, 1, {10, 18}, {true, false}, ""},
    };
    for (const VoxelSizeCase& c : cases) {
        TestMapHeader header;
        header.nx = 60;
        header.ny = 50;
        header.nz = 45;
        // The voxel size is the length over the voxel count, here voxelSizeX along X; Y keeps the
        // header default.
        header.xLength = 60 * c.voxelSizeX;
        header.zLength = 45 * c.voxelSizeZ;
        loadTestMap(map, dir, header, brightColumns({}));
        startTracerRun(dir, 1);
        PointList seeds;
        for (std::size_t k = 0; k < c.seedZ.size(); ++k)
            seeds.push_back({10.0f + 10.0f * static_cast<float>(k), 5, c.seedZ[k]});
        writeSeeds(seeds);
        const std::string output = runPhaseOne();
        // Only the sorting block is required, found anywhere in the output. The rest of the
        // printed text is not pinned for these voxel sizes.
        EXPECT_NE(output.find("Sorting Seed Points....\n-------------------------------------------\n" + c.planeLines +
                              "-------------------------------------------\n"),
                  std::string::npos)
            << c.name << "\n"
            << output;
        EXPECT_EQ(isFirstFilemantOnPlane, c.firstOnPlane) << c.name;
    }
}

// Seed A at X 50 runs on column 50 up to row 9; from row 10 on it may go on at column 48 (density 5,
// within reach of corridor width 2) or column 53 (density 10, only within reach of width 3). Seed B
// runs straight on a column of its own. Width 3 takes A to column 53, width 2 to column 48.
struct CorridorCase {
    // The seeds are numbered by X, so A at X 50 is filament 0 when B's column is above 50 and
    // filament 1 when B sits at 45.
    const char* name;
    int columnOfB;
    int filamentOfA;  // the seeds are numbered by X
    float expectedXOfA;
};

// With B at 56, width 3 puts A at 53, three columns from B (an overlap), while width 2 puts it at
// 48, eight away, so width 2 is kept. With B at 45, width 2 lands three columns away and width 3
// lands eight away, so width 3 stays.
TEST_F(PhaseOneTracing, KeepsWidthThreeUnlessWidthTwoOverlapsStrictlyLess) {
    const CorridorCase cases[] = {
        {"width 3 overlaps B three columns away: width 2 is traced again", 56, 0, 48},
        {"neither width overlaps: the tie keeps width 3", 60, 0, 53},
        {"width 2 overlaps B three columns away: width 3 is kept", 45, 1, 53},
    };
    for (const CorridorCase& c : cases) {
        const int columnOfB = c.columnOfB;
        // B's column and A's path are 10; column 48 is 5 from row 10 on; everything else is 1.
        // columnOfB is captured by value into the density function.
        load(80, 70, 10, [columnOfB](int x, int y, int) {
            if (x == columnOfB || (y < 10 && x == 50) || (y >= 10 && x == 53)) return 10.0f;
            return y >= 10 && x == 48 ? 5.0f : 1.0f;
        });
        writeSeeds({{50, 2, 5}, {static_cast<float>(columnOfB), 2, 5}});
        runPhaseOne();
        // Both the traced and the retraced file of A hold three points 21 rows apart, at rows 2,
        // 23 and 44. Only the first point sits on the seed column.
        for (const std::string& file : {tracedFilamentFile(c.filamentOfA), retracedFilamentFile(c.filamentOfA)}) {
            const PointList a = readMarkers(map, file);
            ASSERT_EQ(a.size(), 3u) << c.name;
            const float expected[][2] = {{50, 2}, {c.expectedXOfA, 23}, {c.expectedXOfA, 44}};
            for (std::size_t k = 0; k < a.size(); ++k) {
                EXPECT_EQ(a[k].xCor, expected[k][0]) << c.name << " point " << k;
                EXPECT_EQ(a[k].yCor, expected[k][1]) << c.name << " point " << k;
                EXPECT_EQ(a[k].zCor, 5) << c.name << " point " << k;
            }
        }
        // B, as filament 1 - filamentOfA, stays on its own column for all three points.
        const PointList b = readMarkers(map, tracedFilamentFile(1 - c.filamentOfA));
        ASSERT_EQ(b.size(), 3u) << c.name;
        for (const Coordinate& point : b) EXPECT_EQ(point.xCor, static_cast<float>(columnOfB)) << c.name;
    }
}

// Seeds are ordered by plane first, Z 5 before Z 30, then by X. That gives filaments 0 to 3 at X
// 15, 45, 30 and 60, each traced straight along its bright column.
TEST_F(PhaseOneTracing, OrdersSeedsByPlaneThenByXAndNamesTheirFiles) {
    load(80, 100, 40, brightColumns({15, 30, 45, 60}));
    // Plane at Z 5: X 45 and 15; plane at Z 30: X 60 and 30.
    writeSeeds({{60, 2, 30}, {45, 2, 5}, {30, 2, 30}, {15, 2, 5}});
    runPhaseOne();
    const float expectedX[] = {15, 45, 30, 60};
    for (int i = 0; i < 4; ++i) {
        const PointList traced = readMarkers(map, tracedFilamentFile(i));
        ASSERT_FALSE(traced.empty()) << i;
        EXPECT_EQ(traced.front().xCor, expectedX[i]) << i;
        EXPECT_EQ(traced.back().xCor, expectedX[i]) << i;
        // The marker set suffix is 20 followed by the filament index twice.
        const std::string suffix = "20_" + std::to_string(i) + "_" + std::to_string(i);
        EXPECT_EQ(markerSetName(tracedFilamentFile(i)), "Filament_Single_Filament_BB_" + suffix);
        EXPECT_EQ(markerSetName(retracedFilamentFile(i)), "Filament_Not_Backtracked_Filament_BB_" + suffix);
        // Each smoothed file holds two more markers than its traced file.
        EXPECT_EQ(readMarkers(map, smoothedFilamentFile(i)).size(), traced.size() + 2);
    }
    // The begin row is the seeds' row, 2.
    EXPECT_EQ(mrcBeginY, 2);
}

TEST_F(PhaseOneTracing, EndRowFollowsTheDirection) {
    for (const int direction : {1, -1}) {
        load(30, 50, 10, brightColumns({}), direction);
        writeSeeds({{10, 25, 5}});
        runPhaseOne();
        // With ny 50, direction 1 ends at row 49, the last row, and direction -1 ends at row 1.
        EXPECT_EQ(mrcEndY, direction == 1 ? 49 : 1);
    }
}

// Death tests see standard error only, so the rejection's standard output is sent there.
void runWithStdoutOnStderr(const std::function<void()>& work) {
    std::fflush(stdout);
    dup2(2, 1);
    work();
}

// Each map is 30 × 50 × 10, so X 30, Y -1 and Z 10 each fall just outside it. The message counts
// seeds from 1, so the middle seed is point 2, and the parentheses are escaped because the pattern
// is a regular expression.
TEST_F(PhaseOneTracing, RejectsASeedOutsideTheMapBeforeSorting) {
    struct OutsideCase {
        Coordinate outside;
        const char* message;
    };
    const OutsideCase cases[] = {
        {{30, 5, 5}, "ERROR: seed point 2 of the seed file \\(x=30 y=5 z=5\\) lies outside the map"},
        {{5, -1, 5}, "seed point 2 .*\\(x=5 y=-1 z=5\\)"},
        {{5, 5, 10}, "seed point 2 .*\\(x=5 y=5 z=10\\)"},
    };
    for (const OutsideCase& c : cases) {
        load(30, 50, 10, brightColumns({}));
        writeSeeds({{3, 5, 5}, c.outside, {7, 5, 5}});
        EXPECT_EXIT(runWithStdoutOnStderr([&] {
                        map.readSeedPointsNTraceFilaments(dir.file("seeds.cmm"));
                        // This line only prints if the call returns; the exit with code 1 has to
                        // come first.
                        std::cout << "Sorting reached" << std::endl;
                    }),
                    ::testing::ExitedWithCode(1), c.message);
        // No traced file exists, so the rejection happened before any tracing.
        EXPECT_FALSE(std::filesystem::exists(tracedFilamentFile(0)));
    }
}

struct OverlapCountCase {
    const char* name;
    std::vector<PointList> filaments;
    float count;
};

// Each straight filament from row 0 to 63 holds four points (rows 0, 21, 42 and 63). X 10 against
// 13 overlaps on all four, while 13 against 17 adds nothing, for a total of 4. In the last case
// the shorter filament's three points overlap.
TEST_F(PhaseOneTracing, OverlapCountAddsThePointsThatOverlapTheNextFilament) {
    const OverlapCountCase cases[] = {
        {"three columns apart overlap, four do not",
         {straightFilament(10, 5, 0, 63), straightFilament(13, 5, 0, 63), straightFilament(17, 5, 0, 63)},
         4},
        {"two voxels apart in Z never overlap",
         {straightFilament(10, 5, 0, 63), straightFilament(10, 7, 0, 63)},
         0},
        {"an empty neighbour adds nothing, an empty filament neither",
         {straightFilament(10, 5, 0, 63), {}, straightFilament(10, 5, 0, 63)},
         0},
        {"the last filament of a plane meets the first of the next",
         {straightFilament(10, 5, 0, 42), straightFilament(11, 6, 0, 63)},
         3},
    };
    for (const OverlapCountCase& c : cases) {
        load(30, 70, 10, brightColumns({}));
        // The run is started with the filament count, so the retraced files written below stand in
        // for phase one.
        startTracerRun(dir, 1, static_cast<int>(c.filaments.size()));
        for (std::size_t i = 0; i < c.filaments.size(); ++i)
            map.writeDataInCMMFormat(retracedFilamentFile(static_cast<int>(i)), c.filaments[i], "f", 0);
        EXPECT_EQ(map.getNumberOfOverlappingSegments(), c.count) << c.name;
    }
}

}  // namespace
