#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <cstdint>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"
#include "tests/mapcore/MapFixture.h"
#include "tests/support/Console.h"

namespace {

// A flat membrane in the column x = 20 of every row and section of a 64 x 100 x 9 map, voxel size 1.
TestMapHeader flatMembraneHeader() {
    TestMapHeader header{.nx = 64, .ny = 100, .nz = 9};
    return header;
}

float flatMembrane(int x, int, int) { return x == 20 ? 1.0f : 0.0f; }

struct TracedCluster {
    std::vector<PointList> segments;
    std::string output;
};

TracedCluster traceCluster(MRC& map, const PointList& seeds) {
    TracedCluster traced;
    traced.output = captureStdout([&] { map.readSeedPointsNTraceMembrane(seeds, traced.segments); });
    return traced;
}

bool sameBits(const Coordinate& a, const Coordinate& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void expectSameSegments(const std::vector<PointList>& actual, const std::vector<PointList>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i) {
        ASSERT_EQ(actual[i].size(), expected[i].size()) << "segment " << i;
        for (std::size_t j = 0; j < actual[i].size(); ++j)
            EXPECT_TRUE(sameBits(actual[i][j], expected[i][j])) << "segment " << i << " point " << j;
    }
}

const std::string tracingHead =
    "-------------------------------------------\n"
    "\n"
    "Tracing start.........\n"
    "Phase 1: tracing using only density\n";
const std::string tracingTail = "Phase-1 completed.\n\n";

class MembraneTracing : public ::testing::Test {
protected:
    void SetUp() override { loadTestMap(map, dir, flatMembraneHeader(), flatMembrane); }
    void TearDown() override { membraneDirection = static_cast<MembraneDirection>(0); }

    TempDir dir;
    MRC map;
};

struct RowCase {
    MembraneDirection direction;
    int seedRow;
    std::vector<int> rowsAfterSeed;
    bool empty;  // no point at all, not even the seed
};

class MembraneSegmentRows : public MembraneTracing, public ::testing::WithParamInterface<RowCase> {};

TEST_P(MembraneSegmentRows, StepsOf21RowsWithoutTheLastOneReached) {
    const RowCase& c = GetParam();
    membraneDirection = c.direction;
    const Coordinate seed{20, static_cast<float>(c.seedRow), 4};
    const TracedCluster traced = traceCluster(map, {seed});

    PointList expected;
    if (!c.empty) {
        expected.push_back(seed);
        for (int row : c.rowsAfterSeed) expected.push_back({20, static_cast<float>(row), 4});
    }
    expectSameSegments(traced.segments, {expected});
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MembraneSegmentRows,
    ::testing::Values(RowCase{Ascending, 10, {31, 52, 73}, false},  // row 94 is reached and dropped
                      RowCase{Ascending, 79, {}, true},             // fewer than 21 rows ahead
                      RowCase{Ascending, 78, {}, false},            // one step to the last row: seed alone
                      RowCase{Descending, 90, {69, 48, 27}, false},
                      RowCase{Descending, 21, {}, false},           // one step to row 0: seed alone
                      RowCase{Descending, 20, {}, true}));

TEST_F(MembraneTracing, ConsoleLinesOfAClusterInOrder) {
    membraneDirection = Ascending;
    const TracedCluster traced = traceCluster(map, {{20, 10, 4}});
    EXPECT_EQ(traced.output, tracingHead + "minimum density: 0\n" + tracingTail);
}

TEST_F(MembraneTracing, EmptySeedListPrintsTheMessagesAndAppendsNoSegment) {
    membraneDirection = Descending;
    const TracedCluster traced = traceCluster(map, {});
    EXPECT_TRUE(traced.segments.empty());
    EXPECT_EQ(traced.output, tracingHead + "minimum density: 0\n" + tracingTail);
}

TEST_F(MembraneTracing, SeedsAreOrderedAlongTheTraceAndTheirOwnPointIsKeptBitForBit) {
    membraneDirection = Descending;
    // Off-voxel seeds: the first point is the seed itself, later points are voxel coordinates.
    const Coordinate low{20.3f, 30.25f, 2.7f};
    const Coordinate high{19.6f, 60.5f, 6.1f};
    const TracedCluster traced = traceCluster(map, {low, high});
    expectSameSegments(traced.segments, {{high, {20, 39, 6}}, {low}});
}

TEST(MembraneTracingYVoxelSize, SeedYIsCutTowardZeroBeforeTheConversion) {
    TempDir dir;
    MRC map;
    TestMapHeader header = flatMembraneHeader();
    header.yLength = 150;  // voxel size 1.5 along Y
    loadTestMap(map, dir, header, flatMembrane);
    membraneDirection = Ascending;
    const Coordinate seed{20, 4.5f, 4};  // the coordinate of row 3, traced from row 2
    std::vector<PointList> segments;
    captureStdout([&] { map.readSeedPointsNTraceMembrane({seed}, segments); });
    expectSameSegments(segments, {{seed, {20, 34.5f, 4}, {20, 66, 4}, {20, 97.5f, 4}}});
    membraneDirection = static_cast<MembraneDirection>(0);
}

struct OutsideCase {
    Coordinate seed;
    std::string printed;
};

class SeedOutsideTheMap : public MembraneTracing, public ::testing::WithParamInterface<OutsideCase> {};

TEST_P(SeedOutsideTheMap, GivesAnEmptySegmentInItsPlaceAndTheOthersAreTraced) {
    membraneDirection = Ascending;
    const OutsideCase& c = GetParam();
    // The neighbours' rows bracket the outside seed's, so it is traced second.
    const Coordinate first{20, 5, 4};
    const Coordinate last{20, 60, 4};
    const TracedCluster traced = traceCluster(map, {last, c.seed, first});
    ASSERT_EQ(traced.segments.size(), 3u);
    EXPECT_EQ(traced.segments[0].size(), 4u);
    EXPECT_TRUE(traced.segments[1].empty());
    EXPECT_EQ(traced.segments[2].size(), 1u);
    EXPECT_EQ(traced.output, tracingHead + "minimum density: 0\nSeed point outside the map: " + c.printed + "\n" +
                                 tracingTail);
}

INSTANTIATE_TEST_SUITE_P(Cases, SeedOutsideTheMap,
                         ::testing::Values(OutsideCase{{-1.5f, 30, 4}, "-1.5 30 4"}, OutsideCase{{64, 30, 4}, "64 30 4"},
                                           OutsideCase{{20, 30, -1}, "20 30 -1"}, OutsideCase{{20, 30, 9}, "20 30 9"},
                                           OutsideCase{{1e9f, 30, 4}, "1e+09 30 4"},
                                           OutsideCase{{std::numeric_limits<float>::quiet_NaN(), 30, 4}, "nan 30 4"}));

TEST(SeedOutsideTheMapRows, RowsBeyondEitherEndAndTheCutOfASmallYVoxelSize) {
    TempDir dir;
    MRC map;
    TestMapHeader header = flatMembraneHeader();
    header.yLength = 50;  // voxel size 0.5 along Y
    header.yOrigin = 0.7f;
    loadTestMap(map, dir, header, flatMembrane);
    membraneDirection = Ascending;
    // Row 0 lies at Y 0.7, which is cut to 0 and so maps to row -1; Y 51.2 is cut to 51, row 100 = ny.
    std::vector<PointList> segments;
    const std::string output =
        captureStdout([&] { map.readSeedPointsNTraceMembrane({{20, 0.7f, 4}, {20, 51.2f, 4}}, segments); });
    expectSameSegments(segments, {{}, {}});
    EXPECT_EQ(output, tracingHead + "minimum density: 0\nSeed point outside the map: 20 0.7 4\n" +
                          "Seed point outside the map: 20 51.2 4\n" + tracingTail);
    membraneDirection = static_cast<MembraneDirection>(0);
}

// A positive random map, so that paths wander and every step depends on the cells it reads.
float randomDensity(int x, int y, int z) {
    std::uint32_t h = static_cast<std::uint32_t>((x * 1009 + y) * 1013 + z) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<float>(h % 10007) / 10007.0f;
}

TestMapHeader randomMapHeader() {
    TestMapHeader header{.nx = 90, .ny = 120, .nz = 7};
    return header;
}

const PointList firstCluster = {{5, 3, 0}, {45, 10, 3}, {88, 2, 6}, {60, 40, 1}};
const PointList secondCluster = {{30, 7, 2}, {70, 1, 5}, {2, 20, 3}, {50, 33, 6}};

TEST(MembranePathArrays, AClusterTracesAsOnAFreshMapAfterAnotherClusterAndOverStaleCells) {
    TempDir dir;
    membraneDirection = Ascending;
    MRC reused;
    loadTestMap(reused, dir, randomMapHeader(), randomDensity);
    traceCluster(reused, firstCluster);
    const TracedCluster afterFirst = traceCluster(reused, secondCluster);
    // One trace writes a corridor of 61 columns in one section: at most 5 x 8 tiles of 16 x 16 cells
    // here, one block of 64 tiles; the traces of the earlier seeds are not kept.
    EXPECT_LE(reused.pathDensity.tileCapacity(), 64u);
    EXPECT_LE(reused.path.tileCapacity(), 64u);

    MRC fresh;
    loadTestMap(fresh, dir, randomMapHeader(), randomDensity, "fresh.mrc");
    // Stale cells that would win every comparison if the tracing read one before resetting it.
    fresh.pathDensity.allocate(90, 120, 7, 1e30f);
    fresh.path.allocate(90, 120, 7, 12345);
    const TracedCluster alone = traceCluster(fresh, secondCluster);

    expectSameSegments(afterFirst.segments, alone.segments);
    for (const PointList& segment : alone.segments) EXPECT_GE(segment.size(), 4u);
    membraneDirection = static_cast<MembraneDirection>(0);
}

TEST(MembraneNormalisation, TheFirstClusterShiftsNegativeDensitiesAndLaterOnesFindNone) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, flatMembraneHeader(), [](int x, int y, int z) {
        return x == 3 && y == 4 && z == 5 ? -2.5f : flatMembrane(x, y, z);
    });
    membraneDirection = Ascending;
    const TracedCluster first = traceCluster(map, {{20, 10, 4}});
    const TracedCluster second = traceCluster(map, {{20, 10, 4}});
    EXPECT_NE(first.output.find("minimum density: -2.5\n"), std::string::npos);
    EXPECT_NE(second.output.find("minimum density: 0\n"), std::string::npos);
    EXPECT_EQ(map.cube(3, 4, 5), 0.0f);
    expectSameSegments(first.segments, second.segments);
    membraneDirection = static_cast<MembraneDirection>(0);
}

}  // namespace
