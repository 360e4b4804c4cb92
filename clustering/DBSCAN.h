#pragma once

#include <cstdint>
#include <vector>

#include "mapcore/MRC.h"

enum DBNodeStatus : std::uint32_t { DBNode_UNDEFINED = 0, DBNode_NOISE = 1, DBNode_DEFINED = 2 };

// One point of the clustering: its state, its cluster (0: none yet) and its position in the input.
struct DBNode {
    DBNodeStatus nodeStatus;
    int clusterID;
    int index;
    Coordinate coordinate;
    std::vector<DBNode> neigbours;  // never filled: neighbour lists are built afresh by each search

    DBNode(Coordinate _coordinate, int _index);
};

// Orders nodes by ascending cluster id.
bool sortBasedOnClusterID(DBNode node1, DBNode node2);

// Groups points whose X-Z distance is within a threshold; a point with enough neighbours starts a
// cluster, which grows through its neighbours. Construct, call makeClusterFromPoints once, destroy.
class DBScan {
public:
    DBScan(PointList coordinates, float distanceThreshold, int neighborsThreshold);
    ~DBScan();

    // Appends to clusters (passed empty) the points in no cluster, then one list per cluster.
    void makeClusterFromPoints(std::vector<PointList>& clusters);

    void readCoordinatesAndcreateNode(PointList coordinates);
    void createNode(Coordinate coordinate, int index);
    void createClusters();
    void getClusters(std::vector<PointList>& clusters);
    void getNeighbors(DBNode currentNode, float distanceThreahlod, std::vector<DBNode>& neigbornodes);
    bool isNeighbors(DBNode node1, DBNode node2, float distanceThreahlod);
    void addNodesToExisitngNeighborNodes(std::vector<DBNode>& neigborNodes, std::vector<DBNode> neigborNodesToAdd);
    void removeNode(std::vector<DBNode>& neigborNodes, DBNode nodeToRemove);

private:
    std::vector<DBNode> nodes;
    float disThreshholdToNeighbors;
    int numOfNeighborsThreshold;
};
