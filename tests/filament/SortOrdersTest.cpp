/*
 * Tests the comparators that order filament points and the step that reads a marker file into a
 * point list and sorts it. Each comparator case sets the process-wide filamentDirection through
 * ScopedSetting, then checks one comparison of two points. The NaN test sorts forty points whose Y
 * keys are partly NaN and checks how the numbers and NaNs end up. The read-and-sort tests load a 4
 * x 4 x 4 map in SetUp, write a marker file with the program's own writer, then read it into a
 * list that already holds points, once for each direction.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <ostream>

#include "filament/FilamentSettings.h"
#include "filament/SortOrders.h"
#include "tests/filament/TracerMap.h"
#include "tests/support/Console.h"

namespace {

using Comparator = bool (*)(Coordinate, Coordinate);

// direction is the value given to filamentDirection for the case, and expected is the result of
// comparator(first, second).
struct ComparatorCase {
    const char* name;
    Comparator comparator;
    int direction;
    Coordinate first, second;
    bool expected;
};

// gtest finds this overload by argument lookup and prints a failing case by its name instead of
// its raw bytes.
void PrintTo(const ComparatorCase& c, std::ostream* out) { *out << c.name; }

class ComparatorTest : public ::testing::TestWithParam<ComparatorCase> {};

TEST_P(ComparatorTest, ComparesTheKeyOfItsName) {
    const ComparatorCase& c = GetParam();
    // The old direction comes back when the test body ends, so no case leaks its direction into
    // the next.
    ScopedSetting<int> direction(filamentDirection, c.direction);
    EXPECT_EQ(c.comparator(c.first, c.second), c.expected);
}

// As the cases show, the Y comparator ascends only for direction 1 and descends for -1 and 0,
// while X and Z ascend whatever the direction. The XZ comparator is true only when both x and z of
// the first point are smaller. Equal keys give false, as std::sort needs from a strict ordering.
INSTANTIATE_TEST_SUITE_P(
    SortOrders, ComparatorTest,
    ::testing::Values(
        ComparatorCase{"YAscendsForDirectionOne", sortBasedOnYCoord, 1, {9, 1, 9}, {0, 2, 0}, true},
        ComparatorCase{"YAscendsForDirectionOneReversed", sortBasedOnYCoord, 1, {0, 2, 0}, {9, 1, 9}, false},
        ComparatorCase{"YDescendsForDirectionMinusOne", sortBasedOnYCoord, -1, {0, 2, 0}, {9, 1, 9}, true},
        ComparatorCase{"YDescendsForDirectionMinusOneReversed", sortBasedOnYCoord, -1, {9, 1, 9}, {0, 2, 0}, false},
        ComparatorCase{"YDescendsForDirectionZero", sortBasedOnYCoord, 0, {0, 2, 0}, {9, 1, 9}, true},
        ComparatorCase{"YEqualIsNotLess", sortBasedOnYCoord, 1, {0, 2, 0}, {9, 2, 9}, false},
        ComparatorCase{"ZAscends", sortBasedOnZCoord, -1, {9, 9, 1}, {0, 0, 2}, true},
        ComparatorCase{"ZAscendsReversed", sortBasedOnZCoord, 1, {0, 0, 2}, {9, 9, 1}, false},
        ComparatorCase{"XAscends", sortBasedOnXCoord, -1, {1, 9, 9}, {2, 0, 0}, true},
        ComparatorCase{"XAscendsReversed", sortBasedOnXCoord, 1, {2, 0, 0}, {1, 9, 9}, false},
        ComparatorCase{"YDescendingWhateverTheDirection", sortBasedOnYCoordDescending, 1, {0, 2, 0}, {0, 1, 0}, true},
        ComparatorCase{"YDescendingReversed", sortBasedOnYCoordDescending, 1, {0, 1, 0}, {0, 2, 0}, false},
        ComparatorCase{"XZBothSmaller", sortBasedOnXZCoord, 1, {1, 0, 1}, {2, 0, 2}, true},
        ComparatorCase{"XZSmallerZLargerX", sortBasedOnXZCoord, 1, {3, 0, 1}, {2, 0, 2}, false},
        ComparatorCase{"XZLargerZSmallerX", sortBasedOnXZCoord, 1, {2, 0, 2}, {3, 0, 1}, false},
        ComparatorCase{"XZEqualZ", sortBasedOnXZCoord, 1, {1, 0, 2}, {2, 0, 2}, false}),
    [](const ::testing::TestParamInfo<ComparatorCase>& info) { return std::string(info.param.name); });

std::vector<float> yValues(const PointList& points) {
    std::vector<float> ys;
    for (const Coordinate& p : points) ys.push_back(p.yCor);
    return ys;
}

// Marker text that reads as NaN must not break the sort: NaN keys gather at the end.
TEST(SortOrders, NaNKeysSortAfterEveryNumber) {
    // Direction -1 makes sortBasedOnYCoord descend, so the numbers are checked below with a
    // greater-than order.
    ScopedSetting<int> direction(filamentDirection, -1);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    PointList points;
    // Every third i from 0 to 39 gets NaN, which is 14 of the 40 Y values.
    for (int i = 0; i < 40; ++i) points.push_back({0, i % 3 == 0 ? nan : static_cast<float>(i), 0});
    std::sort(points.begin(), points.end(), sortBasedOnYCoord);
    const std::vector<float> ys = yValues(points);
    const auto firstNaN = std::find_if(ys.begin(), ys.end(), [](float y) { return std::isnan(y); });
    // Only the numbers before the first NaN are checked for order.
    EXPECT_TRUE(std::is_sorted(ys.begin(), firstNaN, [](float a, float b) { return a > b; }));
    EXPECT_EQ(std::count_if(firstNaN, ys.end(), [](float y) { return std::isnan(y); }), 14);
}

class ReadAndSortTest : public ::testing::Test {
protected:
    // Every voxel has density 1.
    void SetUp() override { loadTracerMap(map, unitMapHeader(4, 4, 4), [](int, int, int) { return 1.0f; }); }
    MRC map;
    TempDir dir;
};

TEST_F(ReadAndSortTest, AppendsTheFilePointsAndSortsTheWholeListAlongTheDirection) {
    const std::string file = dir.file("filament.cmm");
    // The file's points have Y 30, 10 and 20, and the writer's console output is captured so it
    // stays out of the test log.
    captureStdout([&] { map.writeDataInCMMFormat(file, {{1, 30, 1}, {2, 10, 1}, {3, 20, 1}}, "f", 0); });
    for (int direction : {1, -1}) {
        ScopedSetting<int> setting(filamentDirection, direction);
        // The list already holds Y 25 and 5; the three file points are appended and all five are
        // sorted together.
        PointList filament{{9, 25, 9}, {8, 5, 8}};
        map.readNSortFilamentFromCMM(file, filament);
        const std::vector<float> expected =
            direction == 1 ? std::vector<float>{5, 10, 20, 25, 30} : std::vector<float>{30, 25, 20, 10, 5};
        EXPECT_EQ(yValues(filament), expected);
        // The point with x 9 is the listed one at Y 25: it sits at position 3 in 5, 10, 20, 25, 30
        // and at position 1 in the reverse order.
        EXPECT_EQ(filament[direction == 1 ? 3 : 1].xCor, 9);
    }
}

TEST_F(ReadAndSortTest, MissingFileOnlySortsTheList) {
    ScopedSetting<int> direction(filamentDirection, 1);
    PointList filament{{9, 25, 9}, {8, 5, 8}};
    const std::string missing = dir.file("missing.cmm");
    const std::string output = captureStdout([&] { map.readNSortFilamentFromCMM(missing, filament); });
    EXPECT_EQ(output, "Can not open binary input file " + missing + "\n");
    // The open failure is only printed, and the two listed points are still sorted from 25, 5 to
    // 5, 25.
    EXPECT_EQ(yValues(filament), (std::vector<float>{5, 25}));
}

}  // namespace
