// Membrane seed detection on a map: coverage, threshold passes, selection, clustering, cluster files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <tuple>
#include <vector>

#include "membrane/MembraneSettings.h"
#include "tests/membrane/VelquistMaps.h"

namespace {

struct CoverageCase {
    const char* name;
    MembraneDirection direction;
    int x, y, z;
    float threshold;
    int voxelsAbove;
};

class Coverage : public testing::TestWithParam<CoverageCase> {};

TEST_P(Coverage, CountsTheBoxVoxelsAboveTheThresholdOverSixThousand) {
    const CoverageCase& c = GetParam();
    TempDir dir;
    MRC map;
    loadVelquistMap(map, dir, mapOfSize(12, 120, 12), [](int, int, int) { return 1.0f; });
    membraneDirection = c.direction;
    EXPECT_EQ(map.numberOfNeighborAboveThreashold(c.x, c.y, c.z, c.threshold, 100),
              static_cast<float>(c.voxelsAbove) / 6000.0f);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Coverage,
    testing::Values(CoverageCase{"AscendingInside", Ascending, 5, 0, 6, 0, 6 * 10 * 100},
                    CoverageCase{"DescendingTakesOneRowMore", Descending, 5, 110, 6, 0, 6 * 10 * 101},
                    CoverageCase{"CornerBoxIsClipped", Ascending, 0, 0, 0, 0, 3 * 5 * 100},
                    CoverageCase{"RowsBeyondTheMapAreNotCounted", Ascending, 5, 115, 6, 0, 6 * 10 * 5},
                    CoverageCase{"FarFacesClipped", Descending, 11, 110, 11, 0, 4 * 6 * 101},
                    CoverageCase{"RowsBelowTheMapAreNotCounted", Descending, 5, 50, 6, 0, 6 * 10 * 51},
                    CoverageCase{"EqualToThresholdIsNotAbove", Ascending, 5, 0, 6, 1, 0}),
    [](const testing::TestParamInfo<CoverageCase>& info) { return info.param.name; });

struct Detection {
    std::vector<PointList> clusters;
    std::string output;
};

Detection detect(MRC& map, int yIndex, MembraneDirection direction, const std::string& outputDirectory) {
    membraneDirection = direction;
    Detection result;
    result.output = captureStdout([&] { map.detectMembraneSeedPoints(yIndex, result.clusters, outputDirectory); });
    return result;
}

std::vector<std::string> fileNamesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::tuple<float, float, float>> sortedPoints(const std::vector<PointList>& lists) {
    std::vector<std::tuple<float, float, float>> points;
    for (const PointList& list : lists)
        for (const Coordinate& c : list) points.emplace_back(c.xCor, c.yCor, c.zCor);
    std::sort(points.begin(), points.end());
    return points;
}

TEST(SeedDetection, ConstantMapEndsAfterOnePassWithoutPoints) {
    TempDir dir;
    MRC map;
    loadVelquistMap(map, dir, mapOfSize(8, 102, 8), [](int, int, int) { return 5.0f; });
    const std::string folder = dir.file("out");
    std::filesystem::create_directory(folder);
    const Detection result = detect(map, 0, Ascending, folder + "/");
    EXPECT_TRUE(result.clusters.empty());
    EXPECT_TRUE(fileNamesIn(folder).empty());
    EXPECT_EQ(result.output,
              "Number of Grud along: X: 1 Z: 1\n"
              "Total Density: 32320 Image Size: 8 101 8\n"
              "Mean Density: 5\n"
              "Standard Deviation: 0\n"
              "Mean and standard deviation within the section\n"
              "mean: 5, stDev: 0\n"
              "Initial Threshold: 5\n"
              "Y cross section = 0, Number of Grid: 1\n"
              "Y cross section = 1, Number of Grid: 1\n"
              "\n"
              "Number of points for threshold: 5 0\n"
              "max Distance: 20.3647\n"
              "Total nubmer of nodes: 0\n"
              "No elements in cluster\n"
              "Cluster size: 0\n");
}

std::vector<float> printedThresholds(const std::string& output) {
    std::vector<float> thresholds;
    std::istringstream lines(output);
    std::string line;
    const std::string head = "Number of points for threshold: ";
    while (std::getline(lines, line))
        if (line.rfind(head, 0) == 0) thresholds.push_back(std::stof(line.substr(head.size())));
    return thresholds;
}

// The only tile's densest column stands in the map's corner, where its coverage box is mostly
// outside the map: no threshold selects it, and the passes stop once the threshold is below 0.
TEST(SeedDetection, PassesEndOnceTheThresholdLiesBelowTheSmallestVoxel) {
    TempDir dir;
    MRC map;
    loadVelquistMap(map, dir, mapOfSize(8, 102, 8), [](int x, int, int z) { return x == 0 && z == 0 ? 10.0f : 0.0f; });
    const Detection result = detect(map, 0, Ascending, dir.path() + "/");
    const std::vector<float> thresholds = printedThresholds(result.output);
    ASSERT_GE(thresholds.size(), 2u);
    EXPECT_LT(thresholds.back(), 0);
    EXPECT_GE(thresholds[thresholds.size() - 2], 0);
    EXPECT_TRUE(std::is_sorted(thresholds.rbegin(), thresholds.rend()));
    EXPECT_TRUE(result.clusters.empty());
}

std::vector<int> printedPointCounts(const std::string& output) {
    std::vector<int> counts;
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind("Number of points for threshold: ", 0) == 0)
            counts.push_back(std::stoi(line.substr(line.rfind(' '))));
    return counts;
}

// Eight tiles along X. The first tile of tile row 0 holds a block of density 10 (with a slightly denser
// column at x 4, z 4), and with two tile rows the first tile of row 1 holds a block of density 5 (its
// denser column at x 4, z 12). The first threshold lies between 5 and 10, so every pass selects the
// row-0 tile in both sections; the next threshold lies below 5 and adds the row-1 tile.
float twoBlocks(int x, int, int z) {
    if (x < 1 || x > 6) return 0.0f;
    if (z < 8) return x == 4 && z == 4 ? 10.01f : 10.0f;
    return x == 4 && z == 12 ? 5.01f : 5.0f;
}

struct StopCase {
    const char* name;
    int nz;
    std::vector<int> pointCounts;  // one per pass
};

void PrintTo(const StopCase& c, std::ostream* out) { *out << c.name; }

class ThresholdPasses : public testing::TestWithParam<StopCase> {};

TEST_P(ThresholdPasses, GoOnWhileAPassFindsNoMorePointsThanTileRows) {
    const StopCase& c = GetParam();
    TempDir dir;
    MRC map;
    loadVelquistMap(map, dir, mapOfSize(64, 102, c.nz), twoBlocks);
    const Detection result = detect(map, 0, Ascending, dir.path() + "/");
    EXPECT_EQ(printedPointCounts(result.output), c.pointCounts) << result.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThresholdPasses,
    testing::Values(StopCase{"TwoPointsOnTwoTileRowsLowerTheThresholdOnce", 16, {2, 4}},
                    StopCase{"TwoPointsOnOneTileRowStop", 8, {2}}),
    [](const testing::TestParamInfo<StopCase>& info) { return info.param.name; });

// Seven tiles of 8 x 8 voxels along X and two tile rows along Z. The first tile row lies on a plateau
// (z 0 to 6) and every tile there has one denser column at z 4, denser from tile to tile; the second
// row's coverage stays below 0.5. Both sections pick the five densest tiles of the first row.
float plateauWithColumns(int x, int, int z) {
    const float plateau = z <= 6 ? 1.0f : 0.0f;
    const float column = z == 4 && x % 8 == 4 ? 0.01f * static_cast<float>(x / 8 + 1) : 0.0f;
    return plateau + column;
}

struct SelectionCase {
    const char* name;
    MembraneDirection direction;
    int yIndex;
    int secondY;
    std::string clusterName;
};

class TileSelection : public testing::TestWithParam<SelectionCase> {};

TEST_P(TileSelection, TakesTheFiveDensestCoveredTilesOfEachRowAndWritesTheCluster) {
    const SelectionCase& c = GetParam();
    TempDir dir;
    MRC map;
    loadVelquistMap(map, dir, mapOfSize(56, 102, 16), plateauWithColumns);
    const std::string folder = dir.file("out");
    std::filesystem::create_directory(folder);
    const Detection result = detect(map, c.yIndex, c.direction, folder + "/");

    std::vector<std::tuple<float, float, float>> expected;
    for (float x : {20.0f, 28.0f, 36.0f, 44.0f, 52.0f})
        for (int y : {c.yIndex, c.secondY}) expected.emplace_back(x, static_cast<float>(y), 4.0f);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sortedPoints(result.clusters), expected);
    ASSERT_EQ(result.clusters.size(), 2u);  // one cluster, then the empty list of unclustered points
    EXPECT_EQ(result.clusters[0].size(), 10u);
    EXPECT_TRUE(result.clusters[1].empty());

    EXPECT_NE(result.output.find("Number of Grud along: X: 7 Z: 2\n"), std::string::npos);
    EXPECT_NE(result.output.find("Y cross section = " + std::to_string(c.secondY) + ", Number of Grid: 14\n"),
              std::string::npos);
    EXPECT_NE(result.output.find("max Distance: 20.3647\nTotal nubmer of nodes: 10\n"), std::string::npos);
    EXPECT_NE(result.output.find("Cluster size: 2\n"), std::string::npos);

    EXPECT_EQ(fileNamesIn(folder), std::vector<std::string>{"0_.cmm"});
    const std::string file = readWholeFile(folder + "/0_.cmm");
    EXPECT_EQ(file.substr(0, file.find('\n')), "<marker_set name=\"Filament_0_" + c.clusterName + "\">");
    PointList written;
    map.readCoordinateFromCMMFile(written, folder + "/0_.cmm");
    EXPECT_EQ(sortedPoints({written}), expected);
}

INSTANTIATE_TEST_SUITE_P(Directions, TileSelection,
                         testing::Values(SelectionCase{"Ascending", Ascending, 0, 1, "2"},
                                         SelectionCase{"Descending", Descending, 101, 100, "99"}),
                         [](const testing::TestParamInfo<SelectionCase>& info) { return info.param.name; });

}  // namespace
