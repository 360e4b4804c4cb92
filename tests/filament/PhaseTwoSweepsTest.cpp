/*
 * Tests phase two, findNFixOverlapingFilaments. PhaseTwoRun builds what phase one would leave
 * behind: a map with at most one bright column, a run with a filament count and plane starts, and
 * a retraced plus a smoothed marker file per filament. It then runs the phase with output
 * captured. Every smoothed file starts with set name "untouched", so a changed name shows which
 * filaments a step re-smoothed. The last test also calls checkOverlapping, checkDiversion and
 * fixAllFilament directly, to tell which of two repairs the sweep kept.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/filament/SkelmarFixture.h"

namespace {

// The printed text of every run here, including runs with zero or one filament; the words
// "Complete" and "Completes" are as printed.
const std::string phaseTwoLines =
    "Phase 2 Starts: tracing using both density and distance\n\n"
    "Iteration 1 Complete\n"
    "Iteration 2 Completes\nIteration 3 Completes\nIteration 4 Completes\n";

// A map with density 10 in one column and 1 elsewhere, and filaments written as phase 1 leaves them,
// each smoothed file marked "untouched" so that a re-smoothing shows.
struct PhaseTwoRun {
    // The map is 50 × 200 × 10. A bright column of -1 lies outside X, which leaves the density at
    // 1 everywhere. Each retraced file gets a phase-one-style set name with its index as id.
    PhaseTwoRun(const std::vector<PointList>& filaments, std::initializer_list<int> planeStarts, int brightColumn) {
        TestMapHeader header{.nx = 50, .ny = 200, .nz = 10};
        loadTestMap(map, dir, header, [brightColumn](int x, int, int) { return x == brightColumn ? 10.0f : 1.0f; });
        startTracerRun(dir, 1, static_cast<int>(filaments.size()), planeStarts);
        for (std::size_t i = 0; i < filaments.size(); ++i) {
            const int id = static_cast<int>(i);
            map.writeDataInCMMFormat(retracedFilamentFile(id), filaments[i],
                                     "Not_Backtracked_Filament_BB_20_" + std::to_string(id), id);
            map.writeDataInCMMFormat(smoothedFilamentFile(id), filaments[i], "untouched", id);
        }
    }

    std::string run() {
        return captureStdout([&] { map.findNFixOverlapingFilaments(); });
    }

    // Counts any filament below numberOfFilament whose smoothed set name no longer contains
    // "untouched".
    std::set<int> resmoothed() const {
        std::set<int> ids;
        for (int i = 0; i < numberOfFilament; ++i)
            if (markerSetName(smoothedFilamentFile(i)).find("untouched") == std::string::npos) ids.insert(i);
        return ids;
    }

    TempDir dir;
    MRC map;
};

std::vector<PointList> parallelFilaments(std::vector<float> columns) {
    std::vector<PointList> filaments;
    // Each filament runs along one column at Z 5, from row 0 to row 189.
    for (float x : columns) filaments.push_back(straightFilament(x, 5, 0, 189));
    return filaments;
}

struct RowCase {
    const char* name;
    std::vector<float> columns;
    std::initializer_list<int> planeStarts;
    std::set<int> resmoothed;
};

// Neighbours 10 to 12 columns apart neither overlap nor diverge: each step only re-smooths, so the
// re-smoothed filaments show which row of the step table each step took.
TEST(PhaseTwoSweeps, FirstSweepTakesTheRowThatTheEndGapsAndPlanesChoose) {
    // For {10, 22, 32} the gap from filament 0 to 1 is 12 and from 1 to 2 is 10, so the step is
    // row 1 and only filament 0 is re-smoothed. For {10, 20, 32} the gaps are 10 then 12, so row 2
    // re-smooths filament 1. Plane starts {0, 1} put filament 0 alone in its plane.
    const RowCase cases[] = {
        {"no seed", {}, {0}, {}},
        {"one seed", {10}, {0}, {}},
        {"row 1: wider gap to the next, then skip a filament", {10, 22, 32}, {0}, {0}},
        {"row 2: narrower gap to the next, then row 4", {10, 20, 32}, {0}, {1}},
        {"row 2 on equal gaps", {10, 20, 30}, {0}, {1}},
        {"row 3 after row 4", {10, 20, 30, 42}, {0}, {1, 2}},
        {"row 4 when the gap behind is wider", {10, 22, 32, 42}, {0}, {0}},
        {"two seeds: no filament after the last, row 2", {10, 20}, {0}, {1}},
        {"a single-seed plane meets the next plane's first filament", {10, 20, 32}, {0, 1}, {1, 2}},
        {"beside a plane start only row 4", {10, 20, 30, 40, 50}, {0, 3}, {1, 4}},
    };
    for (const RowCase& c : cases) {
        // The bright column is -1, so density is flat and no retrace is drawn toward any column.
        PhaseTwoRun run(parallelFilaments(c.columns), c.planeStarts, -1);
        EXPECT_EQ(run.run(), phaseTwoLines) << c.name;
        EXPECT_EQ(run.resmoothed(), c.resmoothed) << c.name;
    }
}

TEST(PhaseTwoSweeps, AnOverlapInTheMiddleIsRetracedFromWhereTheFilamentsLieTenColumnsApart) {
    // Filament 0 bends toward filament 1 (column 20) on rows 84 and 105, where they overlap; its
    // density lies in column 10. With two seeds the step is row 2: overlap(B, A) repairs filament 0.
    PointList bent = straightFilament(10, 5, 0, 63);
    // X 18 is two columns from filament 1 at 20, which is where the overlap comes from.
    bent.push_back({18, 84, 5});
    bent.push_back({18, 105, 5});
    for (const Coordinate& point : straightFilament(10, 5, 126, 189)) bent.push_back(point);
    // Column 10 is bright, so the retrace of filament 0 follows it.
    PhaseTwoRun run({bent, straightFilament(20, 5, 0, 189)}, {0}, 10);
    MRC& map = run.map;

    EXPECT_EQ(run.run(), phaseTwoLines);
    EXPECT_EQ(markerSetName(retracedFilamentFile(0)), "Filament_backtracked_Filament_BB(10)_0_0");
    const PointList repaired = readMarkers(map, retracedFilamentFile(0));
    // The repaired file keeps the points at rows 0, 21 and 42 and then goes on along column 10.
    // The point at row 59 has a Z of 5.5, and the comparisons below are exact.
    const PointList expected = {{10, 0, 5},    {10, 21, 5},  {10, 42, 5},
                                {10, 59, 5.5f}, {10, 170, 5}, {10, 189, 5}};
    ASSERT_EQ(repaired.size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        EXPECT_EQ(repaired[k].xCor, expected[k].xCor) << k;
        EXPECT_EQ(repaired[k].yCor, expected[k].yCor) << k;
        EXPECT_EQ(repaired[k].zCor, expected[k].zCor) << k;
    }
    EXPECT_EQ(markerSetName(smoothedFilamentFile(0)), "Filament_3_interval_bktrk_filament_smoothed_0_0");
    // Only the repaired filament has its smoothed file rewritten.
    EXPECT_EQ(run.resmoothed(), (std::set<int>{0}));
}

TEST(PhaseTwoSweeps, WhenBothChecksOfRowOneFindAProblemTheDiversionRepairStays) {
    // Filament 0 starts two columns from filament 1 (overlap) and ends 22 columns from it (divergence);
    // filament 2 lies 10 columns beyond filament 1, so the step is row 1.
    PointList crossing = straightFilament(28, 5, 0, 21);
    // The first part at X 28 lies two columns from filament 1 (an overlap); the rest at X 8 lies
    // 22 columns away (a divergence).
    for (const Coordinate& point : straightFilament(8, 5, 42, 189)) crossing.push_back(point);
    const PointList neighbour = straightFilament(30, 5, 0, 189);
    PhaseTwoRun run({crossing, neighbour, straightFilament(40, 5, 0, 189)}, {0}, 8);
    MRC& map = run.map;
    run.run();
    // The text is kept now because the lone repairs below rewrite the same file.
    const std::string afterPhaseTwo = readWholeFile(retracedFilamentFile(0));

    // Each lone repair normalizes the density, runs fixAllFilament for filament 0 against filament
    // 1 from the given restart row with the given side (1 for the overlap, -1 for the diversion),
    // and returns the retraced file's text.
    const auto repairAlone = [&](float restartY, int side) {
        map.normalizeDensity();
        map.fixAllFilament(restartY, crossing, neighbour, 1, side, NextFilament, 0);
        return readWholeFile(retracedFilamentFile(0));
    };
    bool found = false;
    float overlapRestart = 0;
    // Both checks must report a problem and return their own restart rows.
    map.checkOverlapping(crossing, neighbour, found, overlapRestart);
    ASSERT_TRUE(found);
    float diversionRestart = 0;
    map.checkDiversion(crossing, neighbour, found, diversionRestart);
    ASSERT_TRUE(found);
    const std::string overlapResult = repairAlone(overlapRestart, 1);
    const std::string diversionResult = repairAlone(diversionRestart, -1);
    // The two repairs give different files, so matching the diversion repair shows it is the one
    // phase two kept.
    EXPECT_NE(overlapResult, diversionResult);
    EXPECT_EQ(afterPhaseTwo, diversionResult);
}

}  // namespace
