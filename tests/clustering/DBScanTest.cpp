// Clustering of points by their X-Z distance.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "clustering/DBSCAN.h"
#include "tests/support/Console.h"

namespace {

Coordinate point(float x, float y, float z) { return {x, y, z}; }

// The lists made by makeClusterFromPoints, together with everything printed while the DBScan was
// built and run.
struct Clustering {
    std::vector<PointList> clusters;
    std::string output;
};

Clustering cluster(const PointList& points, float distance, int neighbours) {
    Clustering result;
    // Both the constructor and the clustering run inside the capture, so the console text of each
    // is kept.
    result.output = captureStdout([&] {
        DBScan dbscan(points, distance, neighbours);
        dbscan.makeClusterFromPoints(result.clusters);
    });
    return result;
}

// The X values of a list in ascending order: the order inside one list is not fixed.
std::vector<float> sortedX(const PointList& list) {
    std::vector<float> xs;
    for (const Coordinate& c : list) xs.push_back(c.xCor);
    std::sort(xs.begin(), xs.end());
    return xs;
}

// One sorted X list per output list, keeping the order of the lists themselves.
std::vector<std::vector<float>> sortedXOfEachList(const std::vector<PointList>& clusters) {
    std::vector<std::vector<float>> lists;
    for (const PointList& list : clusters) lists.push_back(sortedX(list));
    return lists;
}

TEST(DBScanClustering, EmptyListGivesNoListAndSaysSo) {
    const Clustering result = cluster({}, 5, 2);
    // No points give no list at all, not even the empty list 0 that the runs below keep.
    EXPECT_TRUE(result.clusters.empty());
    EXPECT_EQ(result.output, "Total nubmer of nodes: 0\nNo elements in cluster\n");
}

TEST(DBScanClustering, SinglePointIsNoiseInListZero) {
    // A point with no neighbours is noise and lands in list 0, with its Y unchanged.
    const Clustering result = cluster({point(1, 2, 3)}, 5, 2);
    ASSERT_EQ(result.clusters.size(), 1u);
    ASSERT_EQ(result.clusters[0].size(), 1u);
    EXPECT_EQ(result.clusters[0][0].yCor, 2);
    EXPECT_EQ(result.output, "Total nubmer of nodes: 1\nNode: 0, neighborNodes size: 0\n\n");
}

// Along X with distance 1 only the next points are neighbours. Node 1 starts the cluster with
// exactly two neighbours; node 2, reached by expansion with exactly two, joins but does not spread,
// so node 3 stays outside and becomes noise on its own visit.
TEST(DBScanClustering, ExpandedPointWithTwoNeighboursJoinsWithoutSpreading) {
    const Clustering result = cluster({point(0, 0, 0), point(1, 0, 0), point(2, 0, 0), point(3, 0, 0)}, 1, 2);
    EXPECT_EQ(sortedXOfEachList(result.clusters), (std::vector<std::vector<float>>{{3}, {0, 1, 2}}));
    // Only nodes visited as starting points print a line. Nodes 0 and 3 are noise, node 1 starts
    // the cluster, and node 2, taken in by expansion, prints nothing. Two lists end with three
    // line ends.
    EXPECT_EQ(result.output,
              "Total nubmer of nodes: 4\n"
              "Node: 0, neighborNodes size: 1\n"
              "Node: 1, neighborNodes size: 2\n"
              "Node: 3, neighborNodes size: 1\n"
              "\n\n"
              "\n");
}

// The same chain with a fifth point beside node 2: with three neighbours node 2 spreads the cluster.
TEST(DBScanClustering, ExpandedPointWithThreeNeighboursSpreads) {
    const Clustering result =
        cluster({point(0, 0, 0), point(1, 0, 0), point(2, 0, 0), point(3, 0, 0), point(2, 0, 1)}, 1, 2);
    // List 0 stays present though empty, and all five points fall into the one cluster.
    EXPECT_EQ(sortedXOfEachList(result.clusters), (std::vector<std::vector<float>>{{}, {0, 1, 2, 2, 3}}));
}

TEST(DBScanClustering, NoiseJoinsALaterClusterThroughItsFirstPoint) {
    // Node 0 is noise at its own visit but is a neighbour of node 1, so node 1 takes it in when it
    // starts the cluster.
    const Clustering result = cluster({point(0, 0, 0), point(1, 0, 0), point(2, 0, 0)}, 1, 2);
    EXPECT_EQ(sortedXOfEachList(result.clusters), (std::vector<std::vector<float>>{{}, {0, 1, 2}}));
}

// Node 0 is noise when node 1 starts the cluster; node 2 reaches it, but additions take unvisited
// points only, so node 0 stays outside although node 2 spreads (to node 4).
TEST(DBScanClustering, NoiseReachedOnlyThroughExpansionStaysUnclustered) {
    const Clustering result =
        cluster({point(0, 0, 0), point(2, 0, 0), point(1, 0, 0), point(3, 0, 0), point(1, 0, 1)}, 1, 2);
    ASSERT_EQ(result.clusters.size(), 2u);
    EXPECT_EQ(sortedX(result.clusters[0]), (std::vector<float>{0}));
    EXPECT_EQ(result.clusters[1].size(), 4u);
}

TEST(DBScanClustering, AllNoiseGivesOneListWithEveryPoint) {
    // No point has a neighbour within 1, so all three go to list 0 and no cluster list follows.
    const Clustering result = cluster({point(0, 0, 0), point(10, 0, 0), point(0, 0, 10)}, 1, 2);
    ASSERT_EQ(result.clusters.size(), 1u);
    EXPECT_EQ(result.clusters[0].size(), 3u);
}

TEST(DBScanClustering, ZeroMinimumCountStartsAClusterAtEveryUnvisitedPoint) {
    // With a minimum of 0 even a lone point starts a cluster, so each point gets its own list and
    // list 0 is empty.
    const Clustering result = cluster({point(0, 0, 0), point(10, 0, 0)}, 1, 0);
    EXPECT_EQ(sortedXOfEachList(result.clusters), (std::vector<std::vector<float>>{{}, {0}, {10}}));
}

TEST(DBScanClustering, ListsOfDifferentIdsAreSeparatedByTwoLineEnds) {
    const Clustering result = cluster({point(0, 0, 0), point(0, 0, 1), point(0, 0, 2), point(50, 0, 0),
                                       point(50, 0, 1), point(50, 0, 2), point(90, 0, 0)},
                                      1, 2);
    // The isolated point at X 90 is noise in list 0, and the two Z chains become clusters 1 and 2.
    EXPECT_EQ(sortedXOfEachList(result.clusters),
              (std::vector<std::vector<float>>{{90}, {0, 0, 0}, {50, 50, 50}}));
    // Three lists give five trailing line ends: two after each list except the last, which gets
    // one.
    EXPECT_EQ(result.output,
              "Total nubmer of nodes: 7\n"
              "Node: 0, neighborNodes size: 1\n"
              "Node: 1, neighborNodes size: 2\n"
              "Node: 3, neighborNodes size: 1\n"
              "Node: 4, neighborNodes size: 2\n"
              "Node: 6, neighborNodes size: 0\n"
              "\n\n"
              "\n\n"
              "\n");
}

struct NeighbourCase {
    const char* name;
    Coordinate first, second;
    float distance;
    bool neighbours;
};

class DBScanNeighbours : public testing::TestWithParam<NeighbourCase> {};

TEST_P(DBScanNeighbours, ComparesTheXZDistanceWithTheThresholdInclusively) {
    const NeighbourCase& c = GetParam();
    // isNeighbors uses only the nodes and the distance passed in, so the DBScan needs no points.
    DBScan dbscan({}, c.distance, 2);
    EXPECT_EQ(dbscan.isNeighbors(DBNode(c.first, 0), DBNode(c.second, 1), c.distance), c.neighbours);
}

const float notANumber = std::numeric_limits<float>::quiet_NaN();

// A 3-4-5 triangle sits exactly on the threshold of 5, and raising Z by 0.001 puts it outside.
// Points 100 apart in Y still count at threshold 0. NaN fails every comparison, so even a
// threshold of 1000 gives no match.
INSTANTIATE_TEST_SUITE_P(
    Cases, DBScanNeighbours,
    testing::Values(NeighbourCase{"ExactlyAtTheThreshold", {0, 0, 0}, {3, 0, 4}, 5, true},
                    NeighbourCase{"JustBeyond", {0, 0, 0}, {3, 0, 4.001f}, 5, false},
                    NeighbourCase{"YIsIgnoredEvenAtZero", {1, 0, 1}, {1, 100, 1}, 0, true},
                    NeighbourCase{"NotANumberHasNoNeighbour", {notANumber, 0, 0}, {0, 0, 0}, 1000, false}),
    [](const testing::TestParamInfo<NeighbourCase>& info) { return info.param.name; });

TEST(DBScanClustering, NotANumberPointStaysUnclustered) {
    // (0,0,0) has two neighbours and starts the cluster, while the NaN point has none and is alone
    // in list 0.
    const Clustering result = cluster({point(notANumber, 0, 0), point(0, 0, 0), point(0, 0, 1), point(1, 0, 0)}, 1, 2);
    ASSERT_EQ(result.clusters.size(), 2u);
    ASSERT_EQ(result.clusters[0].size(), 1u);
    EXPECT_TRUE(std::isnan(result.clusters[0][0].xCor));
}

TEST(DBScanNodeLists, AddingSkipsVisitedNodesAndIndicesAlreadyPresent) {
    DBScan dbscan({}, 1, 2);
    std::vector<DBNode> list{DBNode(point(0, 0, 0), 0), DBNode(point(1, 0, 0), 1)};
    DBNode visited(point(3, 0, 0), 3);
    visited.nodeStatus = DBNode_NOISE;
    // Entries match by index, not by coordinates. The second index-1 node is dropped though its X
    // is 9, the noise node is skipped as visited, and index 2 is added at the end.
    dbscan.addNodesToExisitngNeighborNodes(list, {DBNode(point(9, 0, 0), 1), visited, DBNode(point(2, 0, 0), 2)});
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].coordinate.xCor, 1);
    EXPECT_EQ(list[2].index, 2);
}

TEST(DBScanNodeLists, RemovingTakesOutTheFirstEntryWithTheIndexOnly) {
    DBScan dbscan({}, 1, 2);
    std::vector<DBNode> list{DBNode(point(0, 0, 0), 4), DBNode(point(1, 0, 0), 7), DBNode(point(2, 0, 0), 7)};
    // Removal matches by index alone, takes out only the first of the two 7s, and ignores the
    // coordinates passed.
    dbscan.removeNode(list, DBNode(point(5, 5, 5), 7));
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].coordinate.xCor, 2);
    // An index not in the list leaves the list unchanged.
    dbscan.removeNode(list, DBNode(point(0, 0, 0), 99));
    EXPECT_EQ(list.size(), 2u);
}

TEST(DBScanNodeLists, NewNodeIsUndefinedWithoutCluster) {
    const DBNode node(point(1, 2, 3), 6);
    EXPECT_EQ(node.nodeStatus, DBNode_UNDEFINED);
    EXPECT_EQ(node.clusterID, 0);
    EXPECT_EQ(node.index, 6);
    EXPECT_TRUE(node.neigbours.empty());
    DBNode later = node;
    later.clusterID = 2;
    // sortBasedOnClusterID is a strict less-than on clusterID, so it is false for equal IDs.
    EXPECT_TRUE(sortBasedOnClusterID(node, later));
    EXPECT_FALSE(sortBasedOnClusterID(later, node));
    EXPECT_FALSE(sortBasedOnClusterID(node, node));
}

}  // namespace
