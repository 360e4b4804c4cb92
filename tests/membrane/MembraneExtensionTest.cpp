/*
 * Tests fixNWriteMembrane, which takes one cluster's segments, prints the index of the segment
 * with the most good points and treats that segment as the reference. A segment's good points run
 * from its third point until the first point where the change from one X step to the next exceeds
 * eight X voxel sizes in size, or is NaN. Every other segment with good points gets a file named
 * cluster_index_.cmm holding its good points and then the reference's later good points, shifted
 * to join it. The fixture builds a map of zeros with a chosen X voxel size, sets the global
 * direction and output path, and reads the written files back.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"
#include "tests/mapcore/MapFixture.h"
#include "tests/support/Console.h"

namespace {

// A segment in one section whose point j lies in row firstRow + 21 j (rows descend for Descending).
PointList segmentWithX(const std::vector<float>& xs, float firstRow = 10, float z = 5) {
    PointList segment;
    // The step follows the global direction when the segment is built, so a test must set
    // membraneDirection before building its segments.
    const float step = membraneDirection == Descending ? -21.0f : 21.0f;
    for (std::size_t j = 0; j < xs.size(); ++j) segment.push_back({xs[j], firstRow + step * j, z});
    return segment;
}

std::vector<float> xValues(const PointList& points) {
    std::vector<float> xs;
    for (const Coordinate& point : points) xs.push_back(point.xCor);
    return xs;
}

class MembraneExtension : public ::testing::Test {
protected:
    void SetUp() override {
        membraneDirection = Ascending;
        useVoxelSizeX(1);
    }
    void TearDown() override { membraneDirection = static_cast<MembraneDirection>(0); }

    // Rebuilds the map with an X cell length of 4 * size; the eight-voxel-size smoothness limit
    // follows this X voxel size, as the case with size 2 shows.
    void useVoxelSizeX(float size) {
        TestMapHeader header;
        header.xLength = 4 * size;
        map = std::make_unique<MRC>();
        loadTestMap(*map, dir, header, [](int, int, int) { return 0.0f; });
        membraneOutputFilenameFinal = dir.path() + "/";
    }

    // Runs the extension and returns what it printed.
    std::string fixNWrite(const std::vector<PointList>& segments, int arcID = 0) {
        return captureStdout([&] { map->fixNWriteMembrane(segments, arcID); });
    }

    std::string segmentFile(int arcID, int i) const {
        return dir.file(std::to_string(arcID) + "_" + std::to_string(i) + "_.cmm");
    }

    PointList readSegmentFile(int arcID, int i) {
        PointList points;
        map->readCoordinateFromCMMFile(points, segmentFile(arcID, i));
        return points;
    }

    int filesWritten() const {
        // Counts every directory entry, minus one for the map file, giving the number of segment
        // files.
        return static_cast<int>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                              std::filesystem::directory_iterator{})) - 1;  // the map
    }

    TempDir dir;
    std::unique_ptr<MRC> map;
};

TEST_F(MembraneExtension, WorkedExampleExtendsSegmentZeroAlongReferenceOne) {
    // Segment 0's X steps are 2, 2, 2, 14, 2, so its good points are 14 and 16, and the change of
    // 12 ends the run. Segment 1 has five good points, 12 to 16, and becomes the reference.
    // Joining at good position 1 (16 against 13) gives the shift of 3.
    const PointList segment0 = segmentWithX({10, 12, 14, 16, 30, 32}, 10, 5);
    const PointList segment1 = segmentWithX({10, 11, 12, 13, 14, 15, 16}, 11, 9);
    EXPECT_EQ(fixNWrite({segment0, segment1}), "Done, best segment:1\n");

    // Segment 0's good points, then the reference's from position 2 on, moved by 3 in X and -4 in Z.
    const PointList written = readSegmentFile(0, 0);
    EXPECT_EQ(xValues(written), (std::vector<float>{14, 16, 17, 18, 19}));
    // The first two rows are segment 0's own rows, 52 and 73; the appended points keep the
    // reference's rows 95, 116 and 137.
    const std::vector<float> expectedY = {52, 73, 95, 116, 137};
    for (std::size_t j = 0; j < written.size(); ++j) {
        EXPECT_EQ(written[j].yCor, expectedY[j]) << j;
        EXPECT_EQ(written[j].zCor, 5.0f) << j;
    }
    EXPECT_EQ(readWholeFile(segmentFile(0, 0)).rfind("<marker_set name=\"Filament_0_123\">\n", 0), 0u);
    EXPECT_FALSE(std::filesystem::exists(segmentFile(0, 1)));
    EXPECT_EQ(filesWritten(), 1);
}

// The good points are X 2 to 3, 2 to 5 and 2 to 4, so the longest segment is the reference. Both
// other files fill up to its four good points, and index 1 gets no file.
TEST_F(MembraneExtension, FileNamesCarryTheClusterNumberAndLeaveAGapAtTheReference) {
    const PointList shortOne = segmentWithX({0, 1, 2, 3});
    const PointList longest = segmentWithX({0, 1, 2, 3, 4, 5});
    const PointList middle = segmentWithX({0, 1, 2, 3, 4});
    EXPECT_EQ(fixNWrite({shortOne, longest, middle}, 7), "Done, best segment:1\n");
    EXPECT_EQ(xValues(readSegmentFile(7, 0)), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_EQ(xValues(readSegmentFile(7, 2)), (std::vector<float>{2, 3, 4, 5}));
    EXPECT_NE(readWholeFile(segmentFile(7, 2)).find("name=\"Filament_2_123\""), std::string::npos);
    EXPECT_EQ(filesWritten(), 2);
}

struct ReferenceCase {
    const char* name;
    std::vector<std::vector<float>> segmentsX;
    int bestSegment;
};

class ClustersWithoutAFile : public MembraneExtension, public ::testing::WithParamInterface<ReferenceCase> {};

TEST_P(ClustersWithoutAFile, PrintTheBestSegmentAndWriteNothing) {
    std::vector<PointList> segments;
    for (const std::vector<float>& xs : GetParam().segmentsX) segments.push_back(segmentWithX(xs));
    EXPECT_EQ(fixNWrite(segments), "Done, best segment:" + std::to_string(GetParam().bestSegment) + "\n");
    EXPECT_EQ(filesWritten(), 0);
}

// With no segment the best is -1, and when no segment has good points the first one is reported.
// In the last case, {0, 50, 0} has a step change of -100 and {3, 3} has too few points, so only
// the reference has good points.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClustersWithoutAFile,
    ::testing::Values(ReferenceCase{"NoSegment", {}, -1}, ReferenceCase{"SingleSegment", {{1, 2, 3, 4, 5}}, 0},
                      ReferenceCase{"TwoPointsOrFewer", {{1, 2}, {}, {7}}, 0},
                      ReferenceCase{"OnlyEmptySegments", {{}, {}}, 0},
                      ReferenceCase{"OthersWithoutGoodPoints", {{0, 50, 0}, {1, 2, 3}, {3, 3}}, 1}),
    [](const auto& info) { return std::string(info.param.name); });

struct SmoothnessCase {
    const char* name;
    float voxelSizeX;
    std::vector<float> xs;
    std::vector<float> goodX;
};

class SmoothRun : public MembraneExtension, public ::testing::WithParamInterface<SmoothnessCase> {};

// A reference of zeros with more good points makes the tested segment a written one: its file holds
// its good points, then one copy of its last good point per further good point of the reference.
TEST_P(SmoothRun, EndsAtTheFirstStepChangeBeyondEightVoxelSizes) {
    const SmoothnessCase& c = GetParam();
    useVoxelSizeX(c.voxelSizeX);
    // A reference of xs.size() + 1 zeros has xs.size() - 1 good points, one more than the tested
    // segment can have, so the tested segment is always the one written, as file 0_1.
    const std::size_t referenceGoodPoints = c.xs.size() - 1;
    fixNWrite({segmentWithX(std::vector<float>(referenceGoodPoints + 2, 0.0f)), segmentWithX(c.xs)});
    if (c.goodX.empty()) {
        EXPECT_FALSE(std::filesystem::exists(segmentFile(0, 1)));
        return;
    }
    std::vector<float> expected = c.goodX;
    // Pads with copies of the last good X up to the reference's good count, since a zero reference
    // shifted to that point adds only that X.
    expected.resize(referenceGoodPoints, c.goodX.back());
    EXPECT_EQ(xValues(readSegmentFile(0, 1)), expected);
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, SmoothRun,
    ::testing::Values(SmoothnessCase{"ChangeOfExactlyEight", 1, {0, 0, 8, 16}, {8, 16}},
                      SmoothnessCase{"ChangeJustAboveEight", 1, {0, 0, 8.5f, 8.5f}, {}},
                      SmoothnessCase{"SmoothAgainAfterABreakStaysCut", 1, {0, 1, 2, 30, 31, 32, 33}, {2}},
                      SmoothnessCase{"LimitScalesWithVoxelSize", 2, {0, 0, 16, 16.5f, 40}, {16, 16.5f}},
                      SmoothnessCase{"NotANumberEndsTheRun", 1, {0, 1, notANumber, 3}, {}},
                      SmoothnessCase{"ChangeCountsByItsSize", 1, {20, 20, 12, 4, -5, -30}, {12, 4, -5}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MembraneExtension, ATieGoesToTheEarlierSegmentAndTheLaterOneGetsNothingAppended) {
    // Both segments have two good points, so the later segment's file holds just its own 5, 5.
    EXPECT_EQ(fixNWrite({segmentWithX({0, 1, 2, 3}), segmentWithX({5, 5, 5, 5})}), "Done, best segment:0\n");
    EXPECT_EQ(xValues(readSegmentFile(0, 1)), (std::vector<float>{5, 5}));
}

TEST_F(MembraneExtension, SegmentsAreOrderedAlongTheTraceDirectionFirst) {
    membraneDirection = Descending;
    // Swapping the first and last points puts rows 95 and 200 out of order. The expected file
    // needs the reference back in rows 200, 179, ... with X 0 to 5, whose good points are X 2 to
    // 5.
    PointList reversedReference = segmentWithX({0, 1, 2, 3, 4, 5}, 200);
    std::swap(reversedReference.front(), reversedReference.back());
    const PointList segment = segmentWithX({9, 9, 9}, 199);
    EXPECT_EQ(fixNWrite({segment, reversedReference}), "Done, best segment:1\n");
    // After the join at position 0 the reference's points 1 to 3 follow, 7 columns to the right.
    const PointList written = readSegmentFile(0, 0);
    EXPECT_EQ(xValues(written), (std::vector<float>{9, 10, 11, 12}));
    EXPECT_EQ(written[1].yCor, 200 - 21 * 3);
}

}  // namespace
