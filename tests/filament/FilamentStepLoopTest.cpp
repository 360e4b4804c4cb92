/*
 * Checks the step loop of MRC::traceFilament on synthetic maps with a single dense column per row.
 * Each case draws a ridge with ridgeThrough, clears and marks the start with setInitialDensity,
 * and traces from the start row toward the end row. It then compares the resulting point list with
 * voxel points spaced 21 rows apart. The filamentDirection setting is switched per case and must
 * agree with the direction given to ridgeThrough. Cases cover straight runs, runs that meet the
 * map edge, turns that are damped or kept, and starts that give no point.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <vector>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/filament/TracerMap.h"

namespace {

// Every case traces within this section. Expected points are checked against it, while the seed's
// z sits half a voxel above it.
constexpr int section = 2;

// A ridge of density 10 on a background of 1 in every section: from the start column it reaches the
// end column of each 21-row step one column per row, then runs straight on from the last of them.
DensityFunction ridgeThrough(int startRow, int direction, int startColumn, std::vector<int> ends) {
    return [=](int x, int y, int) {
        // Rows are counted forward along the tracing direction, so a descending case starting at
        // row 50 gets rows = 1 at y = 49. At the start row or behind it the ridge stays at
        // startColumn.
        const int rows = (y - startRow) * direction;
        int column = startColumn;
        if (rows > 0) {
            // Index of the 21-row step that holds this row. ends must not be empty, because
            // ends.back() serves every row past the last step.
            const std::size_t step = static_cast<std::size_t>(rows / 21);
            if (step >= ends.size()) {
                column = ends.back();
            } else {
                // Example with startColumn 100 and ends {103, 106}: y = 2 gives step 0, moved =
                // min(2, 3) = 2 and column 102. y = 21 gives step 1 with rows % 21 = 0, so the
                // column is ends[0] = 103. This is why each 21st row lies exactly on an end
                // column.
                const int from = step == 0 ? startColumn : ends[step - 1];
                const int to = ends[step];
                const int moved = std::min(rows % 21, std::abs(to - from));
                column = from + (to > from ? moved : -moved);
            }
        }
        return x == column ? 10.0f : 1.0f;
    };
}

struct Point {
    float x, y;
};

// One traced scenario: an nx by ny map of 5 sections, the direction, the start column and rows,
// the half width passed to traceFilament, the ridge's end columns and the expected points.
struct StepLoopCase {
    const char* name;
    int nx, ny;
    int direction;
    int startColumn, startRow, endRow;
    int halfWidth;
    std::vector<int> ridgeEnds;
    bool keepsSeed;              // the list starts with the seed point as given
    std::vector<Point> expected;  // voxel points after the seed, in section 2
};

// Lets gtest print a failing case by its name instead of its bytes.
void PrintTo(const StepLoopCase& c, std::ostream* out) { *out << c.name; }

class StepLoopTest : public ::testing::TestWithParam<StepLoopCase> {};

TEST_P(StepLoopTest, TracesStepsOf21RowsAndDampsSharpTurns) {
    const StepLoopCase& c = GetParam();
    // Must agree with the direction given to ridgeThrough below, or the ridge would run behind the
    // trace.
    ScopedSetting<int> direction(filamentDirection, c.direction);
    MRC map;
    loadTracerMap(map, unitMapHeader(c.nx, c.ny, 5), ridgeThrough(c.startRow, c.direction, c.startColumn, c.ridgeEnds));

    const Index start(c.startColumn, c.startRow, section);
    // Half width 22 clears the columns around the start and marks the start cell as the source, as
    // ClearingTest's SourceBand cases check.
    map.setInitialDensity(start, 22);
    // Fractional offsets set the seed apart from every voxel point, so a kept seed can be told
    // from a traced one.
    const Coordinate seed{c.startColumn + 0.25f, c.startRow + 0.75f, section + 0.5f};
    PointList filament{seed};
    map.traceFilament(start, Index(c.startColumn, c.endRow, section), filament, c.halfWidth, 3);

    // With keepsSeed false the seed is gone and the expected points begin the list. In the damped
    // cases that list starts at the start row itself, e.g. {97, 0}.
    const std::size_t offset = c.keepsSeed ? 1 : 0;
    ASSERT_EQ(filament.size(), c.expected.size() + offset);
    if (c.keepsSeed) {
        EXPECT_EQ(filament[0].xCor, seed.xCor);
        EXPECT_EQ(filament[0].yCor, seed.yCor);
        EXPECT_EQ(filament[0].zCor, seed.zCor);
    }
    for (std::size_t i = 0; i < c.expected.size(); ++i) {
        EXPECT_EQ(filament[i + offset].xCor, c.expected[i].x) << "point " << i + offset;
        EXPECT_EQ(filament[i + offset].yCor, c.expected[i].y) << "point " << i + offset;
        // Traced points carry the integer section, not the seed's 2.5.
        EXPECT_EQ(filament[i + offset].zCor, section) << "point " << i + offset;
    }
}

// Expected points of the long-turn case: column 50 at rows 21 to 3171 (k = 1 to 151), then six
// points at rows 3192 to 3297 that swing to column 47 before following the ridge's turn.
std::vector<Point> straightThenTurn() {
    std::vector<Point> points;
    for (int k = 1; k <= 151; ++k) points.push_back({50, 21.0f * k});
    const float turned[] = {49, 48, 47, 49, 51, 54};
    for (int k = 152; k <= 157; ++k) points.push_back({turned[k - 152], 21.0f * k});
    return points;
}

// Ridge of the long-turn case: 154 steps at column 50, then three steps of three columns that
// reach 53, 56 and 59 at rows 3255, 3276 and 3297.
std::vector<int> endsOfLongTurn() {
    std::vector<int> ends(154, 50);
    for (int column : {53, 56, 59}) ends.push_back(column);
    return ends;
}

// In the straight case, steps from row 0 reach row 84 before row 105 leaves the 100-row map, yet
// only rows 21 to 63 are expected. Likewise, the descending case from row 50 expects row 29 but
// not row 8. The damped cases drop the seed and place every point against the turn, e.g. 99
// instead of the ridge's 103 at row 21.
INSTANTIATE_TEST_SUITE_P(
    StepLoop, StepLoopTest,
    ::testing::Values(
        StepLoopCase{"StraightDropsThePointBeyondTheLastStepInside", 100, 100, 1, 50, 0, 99, 2, {50}, true,
                     {{50, 21}, {50, 42}, {50, 63}}},
        StepLoopCase{"DescendingStopsWhenTheTargetRowLeavesTheMap", 100, 100, -1, 50, 50, 1, 2, {50}, true, {{50, 29}}},
        StepLoopCase{"ThreeStepsOfThreeColumnsAreDamped", 128, 100, 1, 100, 0, 83, 3, {103, 106, 109}, false,
                     {{97, 0}, {99, 21}, {101, 42}, {104, 63}}},
        StepLoopCase{"TurnCompensatedByAnEarlierStepIsKept", 128, 140, 1, 100, 0, 105, 3, {103, 106, 103, 100, 97},
                     true, {{103, 21}, {106, 42}, {103, 63}, {100, 84}, {97, 105}}},
        StepLoopCase{"MirroredTurnCompensatedByAnEarlierStepIsKept", 128, 140, 1, 100, 0, 105, 3,
                     {97, 94, 97, 100, 103}, true, {{97, 21}, {94, 42}, {97, 63}, {100, 84}, {103, 105}}},
        // A drift of exactly 8 columns is damped against the turn, one of 7 is not; the ridge then
        // runs back to the damped column, so that the next step does not move.
        StepLoopCase{"DriftOfExactlyEightIsDampedToSmallerX", 128, 100, 1, 100, 0, 83, 3, {103, 106, 108, 103}, false,
                     {{97, 0}, {99, 21}, {101, 42}, {103, 63}}},
        StepLoopCase{"DriftOfExactlyEightIsDampedToLargerX", 128, 100, 1, 100, 0, 83, 3, {97, 94, 92, 97}, false,
                     {{103, 0}, {101, 21}, {99, 42}, {97, 63}}},
        StepLoopCase{"DriftOfSevenIsNotDamped", 128, 100, 1, 100, 0, 83, 3, {103, 106, 107}, true,
                     {{103, 21}, {106, 42}, {107, 63}}},
        StepLoopCase{"DriftOfMinusSevenIsNotDamped", 128, 100, 1, 100, 0, 83, 3, {97, 94, 93}, true,
                     {{97, 21}, {94, 42}, {93, 63}}},
        StepLoopCase{"DriftOfNineAfterTheFourthStepIsDamped", 128, 140, 1, 100, 0, 104, 3, {101, 104, 107, 110},
                     false, {{98, 0}, {98, 21}, {100, 42}, {102, 63}, {105, 84}}},
        StepLoopCase{"SharpDriftWithoutMoveInTheLastThreeStepsIsNotDamped", 128, 220, 1, 100, 0, 189, 5,
                     {95, 95, 95, 95, 100, 105, 105, 105, 105}, true,
                     {{95, 21}, {95, 42}, {95, 63}, {95, 84}, {100, 105}, {105, 126}, {105, 147}, {105, 168},
                      {105, 189}}},
        StepLoopCase{"TurnAfterTheHundredAndFiftiethStepIsDamped", 64, 3319, 1, 50, 0, 3318, 3, endsOfLongTurn(),
                     true, straightThenTurn()},
        StepLoopCase{"FirstStepLeavingTheMapGivesNoPoint", 100, 100, 1, 50, 90, 99, 2, {50}, false, {}},
        StepLoopCase{"StartBeyondTheEndRowGivesNoPoint", 100, 100, 1, 50, 50, 40, 2, {50}, false, {}},
        StepLoopCase{"DescendingStartBeyondTheEndRowGivesNoPoint", 100, 100, -1, 50, 0, 1, 2, {50}, false, {}}),
    [](const ::testing::TestParamInfo<StepLoopCase>& info) { return std::string(info.param.name); });

}  // namespace
