/*
 * Clusters points by their distance in the X-Z plane. The constructor wraps each point in a node
 * that keeps its input position as index. createClusters marks each node as noise or gives it a
 * cluster id, growing each cluster from a point with enough neighbours. getClusters then sorts the
 * nodes by id and puts their coordinates into lists indexed by id. Every neighbour search scans
 * all nodes, and neighbour lists hold copies that are mapped back to the stored nodes through
 * index.
 */
#include "clustering/DBSCAN.h"

#include <algorithm>
#include <cstdint>
#include <iostream>

// A node starts undefined and in cluster 0, which means no cluster.
DBNode::DBNode(Coordinate _coordinate, int _index)
    : nodeStatus(DBNode_UNDEFINED), clusterID(0), index(_index), coordinate(_coordinate) {}

bool sortBasedOnClusterID(DBNode node1, DBNode node2) { return node1.clusterID < node2.clusterID; }

DBScan::DBScan(PointList coordinates, float distanceThreshold, int neighborsThreshold) {
    readCoordinatesAndcreateNode(coordinates);
    disThreshholdToNeighbors = distanceThreshold;
    numOfNeighborsThreshold = neighborsThreshold;
}

DBScan::~DBScan() = default;

// getClusters reorders nodes, after which a node's index no longer equals its position, so
// createClusters must come first.
void DBScan::makeClusterFromPoints(std::vector<PointList>& clusters) {
    createClusters();
    getClusters(clusters);
}

void DBScan::readCoordinatesAndcreateNode(PointList coordinates) {
    for (std::size_t i = 0; i < coordinates.size(); ++i) createNode(coordinates[i], static_cast<int>(i));
}

void DBScan::createNode(Coordinate coordinate, int index) { nodes.emplace_back(coordinate, index); }

void DBScan::createClusters() {
    std::cout << "Total nubmer of nodes: " << nodes.size() << std::endl;
    // Cluster ids start at 1; id 0 is left for points in no cluster.
    int clusterCount = 0;
    const std::size_t nodeCount = nodes.size();
    for (std::size_t i = 0; i < nodeCount; ++i) {
        // Nodes already marked noise or placed in a cluster are skipped.
        if (nodes[i].nodeStatus != DBNode_UNDEFINED) continue;
        std::vector<DBNode> neighborNodes;
        getNeighbors(nodes[i], disThreshholdToNeighbors, neighborNodes);
        std::cout << "Node: " << i << ", neighborNodes size: " << neighborNodes.size() << std::endl;
        // The node itself is never among its neighbours. With a threshold of 3, a node with only 2
        // neighbours becomes noise, though a later cluster may still claim it.
        if (static_cast<std::int64_t>(neighborNodes.size()) < numOfNeighborsThreshold) {
            nodes[i].nodeStatus = DBNode_NOISE;
            continue;
        }
        ++clusterCount;
        nodes[i].clusterID = clusterCount;
        nodes[i].nodeStatus = DBNode_DEFINED;
        // The list grows while it is walked, so its size is read again on every pass.
        for (std::size_t j = 0; j < neighborNodes.size(); ++j) {
            // The status comes from the copy made when the neighbour was found; the stored node is
            // changed through index.
            const DBNodeStatus snapshotStatus = neighborNodes[j].nodeStatus;
            DBNode& node = nodes[static_cast<std::size_t>(neighborNodes[j].index)];
            // A noise node joins as a border point, and no search is made from it.
            if (snapshotStatus == DBNode_NOISE) {
                node.nodeStatus = DBNode_DEFINED;
                node.clusterID = clusterCount;
            } else if (snapshotStatus == DBNode_UNDEFINED) {
                node.clusterID = clusterCount;
                node.nodeStatus = DBNode_DEFINED;
                std::vector<DBNode> furtherNodes;
                getNeighbors(node, disThreshholdToNeighbors, furtherNodes);
                // Growing needs more neighbours than the threshold, one more than a starting node
                // needs. With a threshold of 3, a reached node with 3 neighbours joins but adds
                // nothing. Only undefined neighbours are appended, so noise nodes reached this way
                // keep their noise mark.
                if (static_cast<std::int64_t>(furtherNodes.size()) > numOfNeighborsThreshold)
                    addNodesToExisitngNeighborNodes(neighborNodes, furtherNodes);
            }
        }
    }
}

void DBScan::getClusters(std::vector<PointList>& clusters) {
    // std::sort is not stable, so points within a cluster need not keep their input order.
    std::sort(nodes.begin(), nodes.end(), sortBasedOnClusterID);
    if (nodes.empty()) {
        std::cout << "No elements in cluster" << std::endl;
        return;
    }
    // After the sort the last node holds the largest id; with no clusters found it is 0.
    const int largestID = nodes.back().clusterID;
    // Lists are addressed from the start of clusters, so an empty vector ends up with list k
    // holding cluster k. For example, ids 0 to 2 give three lists, list 0 being the noise.
    clusters.resize(clusters.size() + static_cast<std::size_t>(largestID) + 1);
    for (std::size_t j = 0; j < nodes.size(); ++j) {
        clusters[static_cast<std::size_t>(nodes[j].clusterID)].push_back(nodes[j].coordinate);
        // Blank console lines mark each boundary between two clusters.
        if (j + 1 < nodes.size() && nodes[j].clusterID != nodes[j + 1].clusterID) std::cout << std::endl << std::endl;
    }
    std::cout << std::endl;
}

void DBScan::getNeighbors(DBNode currentNode, float distanceThreahlod, std::vector<DBNode>& neigbornodes) {
    const std::size_t nodeCount = nodes.size();
    for (std::size_t i = 0; i < nodeCount; ++i) {
        // The node is excluded by its index, because the list holds copies.
        if (static_cast<std::int64_t>(i) == currentNode.index) continue;
        if (isNeighbors(currentNode, nodes[i], distanceThreahlod)) neigbornodes.push_back(nodes[i]);
    }
}

bool DBScan::isNeighbors(DBNode node1, DBNode node2, float distanceThreahlod) {
    const float dx = node1.coordinate.xCor - node2.coordinate.xCor;
    const float dz = node1.coordinate.zCor - node2.coordinate.zCor;
    // Squares are compared to avoid a square root; y is ignored, and a distance equal to the
    // threshold counts as a neighbour.
    return dx * dx + dz * dz <= distanceThreahlod * distanceThreahlod;
}

namespace {

bool holdsIndex(const std::vector<DBNode>& list, int index) {
    // A linear scan, so each check costs the current length of the list.
    return std::any_of(list.begin(), list.end(), [index](const DBNode& node) { return node.index == index; });
}

}  // namespace

void DBScan::addNodesToExisitngNeighborNodes(std::vector<DBNode>& neigborNodes, std::vector<DBNode> neigborNodesToAdd) {
    // A candidate is added only if it is still undefined and not yet listed by index, so no node
    // appears twice.
    for (const DBNode& candidate : neigborNodesToAdd)
        if (candidate.nodeStatus == DBNode_UNDEFINED && !holdsIndex(neigborNodes, candidate.index))
            neigborNodes.push_back(candidate);
}

void DBScan::removeNode(std::vector<DBNode>& neigborNodes, DBNode nodeToRemove) {
    const auto found = std::find_if(neigborNodes.begin(), neigborNodes.end(),
                                    [&](const DBNode& node) { return node.index == nodeToRemove.index; });
    // Only the first entry with a matching index is removed; without a match the list is
    // unchanged.
    if (found != neigborNodes.end()) neigborNodes.erase(found);
}
