/*
 * Checks the path search primitives of MRC against exact expectations. Three clearing calls are
 * checked cell by cell against sentinel values, and the z average is checked for windows cut by
 * the map's sections. The end-column pick from a top row and single calls of
 * findNextReferenceVoxel are checked on small hand-built maps. A plain move-by-move search,
 * PlainSearch, is then run side by side with findNextReferenceVoxel on random maps, and results,
 * means and both path arrays must match bit for bit. The filamentDirection setting picks the row
 * direction of every step.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <random>
#include <vector>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/filament/TracerMap.h"
#include "tests/support/PathArrays.h"

namespace {

constexpr float clearedDensity = VOEXL_PATH_DENSITY;
// The sentinel values are ones the tested calls never write, so a cell still holding them was left
// untouched.
constexpr float sentinelDensity = 7.5f;
constexpr int sentinelParent = 77;

void fillPathArrays(MRC& map, float density, int parent) {
    map.pathDensity.fill(density);
    map.path.fill(parent);
}

// Compares stored bits, so means count as equal only if they round identically. 0 and -0 differ
// here, although == treats them as equal.
bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// ---------------------------------------------------------------------------------------------
// Clearing and marking

enum class Clearing { ColumnBand, SourceBand, BoundingBox };

// Which clearing call to make, around which voxel, and with which column half width.
struct ClearingCase {
    const char* name;
    Clearing clearing;
    Index voxel;
    int halfWidth;
};

void PrintTo(const ClearingCase& c, std::ostream* out) { *out << c.name; }

class ClearingTest : public ::testing::TestWithParam<ClearingCase> {};

TEST_P(ClearingTest, TouchesExactlyTheCellsOfItsBandOrBox) {
    const ClearingCase& c = GetParam();
    constexpr int nx = 12, ny = 90, nz = 4;
    MRC map;
    loadTracerMap(map, unitMapHeader(nx, ny, nz), [](int, int, int) { return 1.0f; });
    fillPathArrays(map, sentinelDensity, sentinelParent);

    switch (c.clearing) {
        case Clearing::ColumnBand: map.resetPathDensity(c.voxel, c.halfWidth); break;
        case Clearing::SourceBand: map.setInitialDensity(c.voxel, c.halfWidth); break;
        case Clearing::BoundingBox: map.resetDensityOfBoundingBox(c.voxel, c.halfWidth); break;
    }

    // resetPathDensity only clears. setInitialDensity and resetDensityOfBoundingBox also mark the
    // voxel itself as the source.
    const bool marks = c.clearing != Clearing::ColumnBand;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) {
                // Every call clears columns within halfWidth and sections within one of the voxel.
                // The bands span all rows, the box only rows within 35. For example, the box at
                // row 5 covers rows 0 to 40 after clipping, and the band around (-1, 10, -1) with
                // half width 2 covers columns 0 and 1 of section 0.
                const bool inBox = std::abs(x - c.voxel.xIndex) <= c.halfWidth && std::abs(z - c.voxel.zIndex) <= 1 &&
                                   (c.clearing != Clearing::BoundingBox || std::abs(y - c.voxel.yIndex) <= 35);
                // The loop never meets a voxel outside the map, so the source band around column
                // 13 expects only cleared cells, in columns 10 and 11.
                const bool isSource = marks && x == c.voxel.xIndex && y == c.voxel.yIndex && z == c.voxel.zIndex;
                const float density = map.pathDensity(x, y, z);
                const int parent = map.path(x, y, z);
                if (isSource) {
                    ASSERT_EQ(density, SOURCE_VOXEL_PATH_DENSITY) << x << "," << y << "," << z;
                    ASSERT_EQ(parent, SOURCE_VOXEL_PARENT) << x << "," << y << "," << z;
                } else if (inBox) {
                    ASSERT_EQ(density, clearedDensity) << x << "," << y << "," << z;
                    ASSERT_EQ(parent, VOXEL_PARENT) << x << "," << y << "," << z;
                } else {
                    ASSERT_EQ(density, sentinelDensity) << x << "," << y << "," << z;
                    ASSERT_EQ(parent, sentinelParent) << x << "," << y << "," << z;
                }
            }
}

INSTANTIATE_TEST_SUITE_P(
    PathSearch, ClearingTest,
    ::testing::Values(ClearingCase{"BandInside", Clearing::ColumnBand, Index(6, 40, 2), 2},
                      ClearingCase{"BandAtTheFirstCorner", Clearing::ColumnBand, Index(0, 0, 0), 3},
                      ClearingCase{"BandAtTheLastCorner", Clearing::ColumnBand, Index(11, 89, 3), 4},
                      ClearingCase{"BandAroundAVoxelLeftOfTheMap", Clearing::ColumnBand, Index(-1, 10, -1), 2},
                      ClearingCase{"BandWiderThanTheMap", Clearing::ColumnBand, Index(5, 3, 1), 22},
                      ClearingCase{"SourceBandInside", Clearing::SourceBand, Index(6, 40, 2), 2},
                      ClearingCase{"SourceBandAtTheFirstCorner", Clearing::SourceBand, Index(0, 0, 0), 22},
                      ClearingCase{"SourceBandAroundAVoxelRightOfTheMap", Clearing::SourceBand, Index(13, 5, 1), 3},
                      ClearingCase{"BoxInside", Clearing::BoundingBox, Index(6, 45, 1), 3},
                      ClearingCase{"BoxNearTheFirstRow", Clearing::BoundingBox, Index(3, 5, 0), 32},
                      ClearingCase{"BoxNearTheLastRow", Clearing::BoundingBox, Index(11, 80, 3), 2},
                      ClearingCase{"BoxAroundAVoxelBeyondTheLastRow", Clearing::BoundingBox, Index(4, 100, 2), 2},
                      ClearingCase{"BoxAroundAVoxelRightOfTheMap", Clearing::BoundingBox, Index(20, 45, 1), 10}),
    [](const ::testing::TestParamInfo<ClearingCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Z average

struct AverageCase {
    const char* name;
    Index index;
    int firstSection;  // of those averaged; lastSection < firstSection: none
    int lastSection;
};

void PrintTo(const AverageCase& c, std::ostream* out) { *out << c.name; }

class ZAverageTest : public ::testing::TestWithParam<AverageCase> {};

// Sections hold 1, 2, 4, 8, 16 and 32, so each window has a distinct average.
float sectionDensity(int z) { return static_cast<float>(1 << z); }

TEST_P(ZAverageTest, AveragesTheSectionsOfTheWindowThatLieInTheMap) {
    const AverageCase& c = GetParam();
    MRC map;
    loadTracerMap(map, unitMapHeader(3, 4, 6), [](int, int, int z) { return sectionDensity(z); });
    float average = -1;
    // The window is z - 2 to z + 2, cut to sections 0 to 5.
    map.averageDensityAlongZ(c.index, average);
    // A window with no section in the map, or a column or row outside it, must give NaN.
    if (c.lastSection < c.firstSection) {
        EXPECT_TRUE(std::isnan(average));
        return;
    }
    float sum = 0;
    for (int k = c.firstSection; k <= c.lastSection; ++k) sum += sectionDensity(k);
    // At z = -1 the window -3 to 1 keeps sections 0 and 1, giving (1 + 2) / 2 = 1.5. At z = 7 only
    // section 5 remains.
    EXPECT_EQ(average, sum / static_cast<float>(c.lastSection - c.firstSection + 1));
}

INSTANTIATE_TEST_SUITE_P(
    PathSearch, ZAverageTest,
    ::testing::Values(AverageCase{"FirstSectionThree", Index(1, 2, 0), 0, 2},
                      AverageCase{"SecondSectionFour", Index(1, 2, 1), 0, 3},
                      AverageCase{"InnerSectionFive", Index(0, 0, 2), 0, 4},
                      AverageCase{"InnerSectionFiveHigher", Index(2, 3, 3), 1, 5},
                      AverageCase{"LastButOneSectionFour", Index(1, 1, 4), 2, 5},
                      AverageCase{"LastSectionThree", Index(1, 1, 5), 3, 5},
                      AverageCase{"SectionBelowTheMap", Index(1, 1, -1), 0, 1},
                      AverageCase{"SectionAboveTheMap", Index(1, 1, 7), 5, 5},
                      AverageCase{"SectionFarOutside", Index(1, 1, -3), 0, -1},
                      AverageCase{"ColumnOutside", Index(3, 1, 2), 0, -1},
                      AverageCase{"RowOutside", Index(1, -1, 2), 0, -1}),
    [](const ::testing::TestParamInfo<AverageCase>& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Pick of the end column

class TopRowPickTest : public ::testing::Test {
protected:
    // Row 2 of section 1 gets 3, 5, 5, 2, 4, 5 in columns 0 to 5. Other path cells keep what
    // loadTracerMap left.
    void SetUp() override {
        loadTracerMap(map, unitMapHeader(6, 4, 3), [](int, int, int) { return 1.0f; });
        const float row[] = {3, 5, 5, 2, 4, 5};
        for (int x = 0; x < 6; ++x) map.pathDensity.set(x, 2, 1, row[x]);
    }
    MRC map;
};

TEST_F(TopRowPickTest, TakesTheFirstOfEqualMaximaAndDividesByTheBoxSize) {
    Index voxel(2, 2, 1);
    float mean = 0;
    // Left 2 and right 2 around column 2 search columns 0 to 4. The first 5, in column 1, wins,
    // and the mean divides it by the box size 4.
    map.findMaxDenseVoxelFromTopRow(voxel, 2, 2, 4, mean);
    EXPECT_EQ(voxel.xIndex, 1);
    EXPECT_EQ(mean, 5.0f / 4);
}

TEST_F(TopRowPickTest, SearchesOnlyTheColumnsOfItsOneSidedWindow) {
    Index voxel(2, 2, 1);
    float mean = 0;
    // Left 0 and right 2 search columns 2 to 4 only, so column 1's 5 is not seen and the mean is 5
    // / 2.
    map.findMaxDenseVoxelFromTopRow(voxel, 0, 2, 2, mean);
    EXPECT_EQ(voxel.xIndex, 2);
    EXPECT_EQ(mean, 2.5f);
    map.findMaxDenseVoxelFromTopRow(voxel, 0, 3, 2, mean);
    EXPECT_EQ(voxel.xIndex, 2);  // column 5 ties with column 2, which comes first
}

TEST_F(TopRowPickTest, KeepsTheColumnWhenNoCellExceedsTheStartValue) {
    struct Case {
        Index voxel;
        int left, right;
    };
    // The last case's one-column window holds -LARGE_VALUE, which ties with the start value rather
    // than exceeding it.
    map.pathDensity.set(1, 1, 1, -LARGE_VALUE);
    // The cases are windows wholly left or right of the map, a row or section outside it, and the
    // single tied cell. None replaces the column, so the mean is the start value over the box size
    // 21.
    for (const Case& c : {Case{Index(-10, 2, 1), 2, 2}, Case{Index(12, 2, 1), 3, 3}, Case{Index(2, 4, 1), 2, 2},
                          Case{Index(2, 2, -1), 2, 2}, Case{Index(1, 1, 1), 0, 0}}) {
        Index voxel = c.voxel;
        float mean = 0;
        map.findMaxDenseVoxelFromTopRow(voxel, c.left, c.right, 21, mean);
        EXPECT_EQ(voxel.xIndex, c.voxel.xIndex);
        EXPECT_EQ(mean, -1000000.0f / 21);
    }
}

// ---------------------------------------------------------------------------------------------
// One search step

class SearchStepTest : public ::testing::Test {
protected:
    void load(int nx, int ny, int nz, const DensityFunction& density) {
        this->nx = nx;
        this->ny = ny;
        this->nz = nz;
        loadTracerMap(map, unitMapHeader(nx, ny, nz), density);
    }
    // Marks the reference as the source in both path arrays, then takes one step with xShift
    // columns on either side. next starts at (0, 0, 0).
    Index step(Index reference, int xShift, float& mean, int stepSize = 21) {
        map.pathDensity.set(reference.xIndex, reference.yIndex, reference.zIndex, SOURCE_VOXEL_PATH_DENSITY);
        map.path.set(reference.xIndex, reference.yIndex, reference.zIndex, SOURCE_VOXEL_PARENT);
        Index next(0, 0, 0);
        map.findNextReferenceVoxel(reference, next, stepSize, xShift, mean);
        return next;
    }

    MRC map;
    int nx = 0, ny = 0, nz = 0;
};

TEST_F(SearchStepTest, TargetRowOutsideTheMapFailsWithoutTouchingThePathArrays) {
    struct Case {
        int row, direction;
    };
    load(20, 60, 5, [](int x, int y, int z) { return static_cast<float>(x + y + z); });
    // Going down, rows 10 and 20 reach -11 and -1. Going up, rows 40 and 59 reach 61 and 80, past
    // the 60 rows. Direction 0 fails too.
    for (const Case& c : {Case{10, -1}, Case{20, -1}, Case{40, 1}, Case{59, 1}, Case{30, 0}}) {
        ScopedSetting<int> direction(filamentDirection, c.direction);
        map.pathDensity.set(10, c.row, 2, SOURCE_VOXEL_PATH_DENSITY);
        // Snapshots of both arrays, which show that the failing step writes nothing.
        const std::vector<float> densities = allCells(map.pathDensity);
        const std::vector<int> parents = allCells(map.path);
        Index next(5, 33, 1);
        float mean = 0;
        map.findNextReferenceVoxel(Index(10, c.row, 2), next, 21, 2, mean);
        EXPECT_EQ(next.xIndex, -1) << "row " << c.row;
        // Only the column is set on failure. Row and section keep what the caller passed.
        EXPECT_EQ(next.yIndex, 33);
        EXPECT_EQ(next.zIndex, 1);
        EXPECT_EQ(mean, -1000000.0f);
        EXPECT_EQ(allCells(map.pathDensity), densities);
        EXPECT_EQ(allCells(map.path), parents);
        // Sets the reference cell back to the cleared value so the next case starts without this
        // source mark.
        map.pathDensity.set(10, c.row, 2, clearedDensity);
    }
}

TEST_F(SearchStepTest, ConstantDensityEndsAtTheLowestCorridorColumnInsideTheMap) {
    struct Case {
        int column, xShift, expected;
    };
    load(20, 60, 5, [](int, int, int) { return 2.5f; });
    for (int direction : {1, -1}) {
        ScopedSetting<int> setting(filamentDirection, direction);
        const int row = direction == 1 ? 5 : 50;
        // With equal densities every column ties, so the lowest column inside column ± xShift
        // wins. 10 ± 3 gives 7, 1 ± 3 is cut to 0, and 19 ± 2 becomes 17 to 19, giving 17.
        for (const Case& c : {Case{10, 2, 8}, Case{10, 3, 7}, Case{0, 2, 0}, Case{1, 3, 0}, Case{19, 2, 17},
                              Case{19, 0, 19}, Case{10, 30, 0}}) {
            float mean = 0;
            const Index next = step(Index(c.column, row, 2), c.xShift, mean);
            EXPECT_EQ(next.xIndex, c.expected) << "column " << c.column << " shift " << c.xShift;
            EXPECT_EQ(next.yIndex, row + 21 * direction);
            EXPECT_EQ(next.zIndex, 2);
            // 21 moves of 2.5 sum to 52.5, which is divided by the step size 21.
            EXPECT_EQ(mean, 2.5f);
            // Half width 40 covers the whole 20-column map, clearing sections 1 to 3 for the next
            // case.
            map.resetPathDensity(Index(c.column, row, 2), 40);
        }
    }
}

TEST_F(SearchStepTest, ReferenceAtColumnZeroSearchesOnlyTheColumnsInsideTheMap) {
    struct Case {
        const char* name;
        DensityFunction density;
        int expected;
        float mean;
    };
    // With density x, the first move from column 0 can reach only column 1 (density 1), and the
    // next 20 moves column 2 (density 2 each). The best sum is therefore 1 + 40 = 41 over 21.
    const Case cases[] = {
        {"densest at column 0", [](int x, int, int) { return static_cast<float>(10 - x); }, 0, 10.0f},
        {"densest at column 2", [](int x, int, int) { return static_cast<float>(x); }, 2, 41.0f / 21},
    };
    ScopedSetting<int> direction(filamentDirection, 1);
    for (const Case& c : cases) {
        load(8, 30, 5, c.density);
        float mean = 0;
        // The window 0 ± 2 is cut to columns 0 to 2.
        const Index next = step(Index(0, 3, 2), 2, mean);
        EXPECT_EQ(next.xIndex, c.expected) << c.name;
        EXPECT_EQ(mean, c.mean) << c.name;
    }
}

TEST_F(SearchStepTest, ReferenceInSectionZeroWeighsEachMoveByThreeSections) {
    load(8, 30, 5, [](int, int, int z) { return sectionDensity(z); });
    ScopedSetting<int> direction(filamentDirection, 1);
    // At section 0 the z average takes sections 0 to 2 only.
    const float weight = (1.0f + 2.0f + 4.0f) / 3;
    float sum = 0;
    // Repeated addition reproduces the rounding of a running sum, which is compared exactly below.
    for (int row = 0; row < 21; ++row) sum = weight + sum;
    float mean = 0;
    const Index next = step(Index(4, 2, 0), 2, mean);
    // All columns of the window 2 to 6 tie, so the lowest, 2, wins. Its target cell at row 23
    // holds the sum.
    EXPECT_EQ(next.xIndex, 2);
    EXPECT_EQ(map.pathDensity(2, 23, 0), sum);
    EXPECT_EQ(mean, sum / 21);
}

TEST_F(SearchStepTest, FollowsADensityRidgeInEitherDirection) {
    struct Case {
        int direction, row, turn, expected;
    };
    for (const Case& c : {Case{1, 5, -1, 7}, Case{-1, 50, 1, 13}}) {
        ScopedSetting<int> direction(filamentDirection, c.direction);
        const Case k = c;
        // The ridge moves one column per row for three rows, then stays. From column 10 it reaches
        // 7 going up with turn -1 and 13 going down with turn +1.
        load(20, 60, 5, [k](int x, int y, int) {
            const int rowsMoved = std::abs(y - k.row);
            return x == 10 + k.turn * std::min(rowsMoved, 3) ? 9.0f : 1.0f;
        });
        float mean = 0;
        const Index next = step(Index(10, c.row, 2), 3, mean);
        EXPECT_EQ(next.xIndex, c.expected);
        EXPECT_EQ(next.yIndex, c.row + 21 * c.direction);
        // Every move can stay on density 9, because the ridge shifts at most one column per row.
        EXPECT_EQ(mean, 9.0f);
    }
}

// Cells outside the corridor hold a sentinel: the step must leave them alone, clear again every corridor
// cell of the reference row and the 20 rows after it (each was filled during the step), and settle ties
// at the target row by the higher source column.
TEST_F(SearchStepTest, LeavesOnlyTheTargetRowFilledAndTakesTheHigherOfEqualSources) {
    load(20, 60, 5, [](int, int, int) { return 2.5f; });
    for (int direction : {1, -1}) {
        ScopedSetting<int> setting(filamentDirection, direction);
        const int row = direction == 1 ? 5 : 50;
        const int target = row + 21 * direction;
        const Index reference(10, row, 2);
        fillPathArrays(map, sentinelDensity, sentinelParent);
        for (int x = 8; x <= 12; ++x)
            for (int y = 0; y < ny; ++y) {
                map.pathDensity.set(x, y, 2, clearedDensity);
                map.path.set(x, y, 2, VOXEL_PARENT);
            }
        float mean = 0;
        const Index next = step(reference, 2, mean);
        // At the target row, equal sums are settled by the first, lowest column.
        EXPECT_EQ(next.xIndex, 8);
        for (int x = 0; x < nx; ++x)
            for (int y = 0; y < ny; ++y)
                for (int z = 0; z < nz; ++z) {
                    const bool corridor = x >= 8 && x <= 12 && z == 2;
                    if (corridor && y == target) {
                        // Each cell holds 21 moves of 2.5. The parent is x + 1, the highest of the
                        // sources x - 1, x and x + 1, except in column 12, whose highest source in
                        // the corridor is itself.
                        ASSERT_EQ(map.pathDensity(x, y, z), 52.5f) << x;
                        ASSERT_EQ(map.path(x, y, z), std::min(x + 1, 12)) << x;
                    } else if (corridor) {
                        ASSERT_EQ(map.pathDensity(x, y, z), clearedDensity) << x << "," << y;
                        ASSERT_EQ(map.path(x, y, z), VOXEL_PARENT) << x << "," << y;
                    } else {
                        ASSERT_EQ(map.pathDensity(x, y, z), sentinelDensity) << x << "," << y << "," << z;
                        ASSERT_EQ(map.path(x, y, z), sentinelParent) << x << "," << y << "," << z;
                    }
                }
    }
}

// ---------------------------------------------------------------------------------------------
// The step against a plain search that weighs every move on its own, on random maps.

struct PlainSearch {
    // Move-by-move reference step. cube is the density map read for z averages, and density and
    // parent are copies of the path arrays that the step changes in place.
    int nx, ny, nz;
    const VoxelArray<float>& cube;
    std::vector<float> density;
    std::vector<int> parent;

    // Offset of a cell in the copies: x-major, then row, then section.
    std::size_t at(int x, int y, int z) const { return (static_cast<std::size_t>(x) * ny + y) * nz + z; }

    // Mean of the sections z - 2 to z + 2 that lie in the map. The callers here pass a section
    // inside the map, so count is at least 1.
    float zAverage(int x, int y, int z) const {
        float sum = 0;
        int count = 0;
        for (int k = z - 2; k <= z + 2; ++k)
            if (k >= 0 && k < nz) {
                sum += cube(x, y, k);
                ++count;
            }
        return sum / static_cast<float>(count);
    }

    void step(Index reference, Index& next, int stepSize, int xShift, int d, float& mean) {
        // d is +1 or -1. The target row must lie in the map, or the step fails and writes nothing.
        const int target = reference.yIndex + stepSize * d;
        if (target >= ny || target < 0) {
            next.xIndex = -1;
            mean = -LARGE_VALUE;
            return;
        }
        const int x0 = reference.xIndex, z = reference.zIndex;
        int y = reference.yIndex;
        while (d == 1 ? y < target : y > target) {
            const int y2 = y + d;
            // Each window column inside the map offers its sum to columns i - 1 to i + 1 of the
            // next row, kept inside both the map and the window.
            for (int i = x0 - xShift; i <= x0 + xShift; ++i) {
                if (i < 0 || i >= nx) continue;
                for (int j = i - 1; j <= i + 1; ++j) {
                    if (j < 0 || j >= nx || j < x0 - xShift || j > x0 + xShift) continue;
                    const float old = density[at(j, y2, z)];
                    const float candidate = zAverage(j, y2, z) + density[at(i, y, z)];
                    // <= lets a later, higher source replace an equal sum.
                    if (old <= candidate) {
                        density[at(j, y2, z)] = candidate;
                        parent[at(j, y2, z)] = i;
                    }
                }
                // Clearing each source right after use leaves every in-map window cell of the
                // reference row and of the rows before the target cleared. The target row keeps
                // its sums.
                density[at(i, y, z)] = VOEXL_PATH_DENSITY;
                parent[at(i, y, z)] = VOXEL_PARENT;
            }
            y = y2;
        }
        // If no target cell exceeds -LARGE_VALUE, the column stays at the reference's.
        next = Index(x0, target, z);
        float maximum = -LARGE_VALUE;
        // Strict > keeps the first, lowest column among equal maxima.
        for (int i = x0 - xShift; i <= x0 + xShift; ++i)
            if (i >= 0 && i < nx && density[at(i, target, z)] > maximum) {
                maximum = density[at(i, target, z)];
                next.xIndex = i;
            }
        // The mean divides the best sum by the step size.
        mean = maximum / static_cast<float>(stepSize);
    }
};

TEST_F(SearchStepTest, MatchesAPlainSearchBitForBitOnRandomMaps) {
    // A fixed seed keeps the maps and all 300 trials repeatable.
    std::mt19937 random(20240611);
    // Quarter steps make equal candidates common.
    auto quarter = [&random](int limit) { return static_cast<float>(random() % (4 * limit)) / 4; };
    // Map densities are quarters below 4, drawn in the order in which loadTracerMap calls the
    // lambda.
    load(30, 70, 6, [&](int, int, int) { return quarter(4); });
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) {
                // About one path cell in three is cleared, and the rest get quarters below 20 with
                // random parents from 0 to 29.
                map.pathDensity.set(x, y, z, random() % 3 == 0 ? clearedDensity : quarter(20));
                map.path.set(x, y, z, static_cast<int>(random() % 30));
            }
    const int stepSizes[] = {21, 5, 1};
    for (int trial = 0; trial < 300; ++trial) {
        const int d = random() % 2 == 0 ? 1 : -1;
        ScopedSetting<int> direction(filamentDirection, d);
        // Columns from -3 to nx + 2 put some windows partly or wholly off the map.
        const Index reference(static_cast<int>(random() % (nx + 6)) - 3, static_cast<int>(random() % ny),
                              static_cast<int>(random() % nz));
        const int stepSize = stepSizes[random() % 3];
        const int xShift = static_cast<int>(random() % 7);

        // The plain search gets fresh copies each trial, while the map keeps its arrays between
        // trials. Each trial therefore starts from the state the previous step left.
        PlainSearch plain{nx, ny, nz, map.cube, allCells(map.pathDensity), allCells(map.path)};
        // Both results start at (4, 4, 4), so on failure the row and section left untouched must
        // agree as well.
        Index expected(4, 4, 4), actual(4, 4, 4);
        float expectedMean = 0, actualMean = 0;
        plain.step(reference, expected, stepSize, xShift, d, expectedMean);
        map.findNextReferenceVoxel(reference, actual, stepSize, xShift, actualMean);

        ASSERT_EQ(actual.xIndex, expected.xIndex) << "trial " << trial;
        ASSERT_EQ(actual.yIndex, expected.yIndex) << "trial " << trial;
        ASSERT_EQ(actual.zIndex, expected.zIndex) << "trial " << trial;
        // Means and, below, every path density cell are compared by their bits.
        ASSERT_TRUE(sameBits(actualMean, expectedMean)) << "trial " << trial;
        const std::vector<float> densities = allCells(map.pathDensity);
        ASSERT_EQ(std::memcmp(plain.density.data(), densities.data(), densities.size() * sizeof(float)), 0)
            << "trial " << trial;
        ASSERT_EQ(plain.parent, allCells(map.path)) << "trial " << trial;
    }
}

}  // namespace
