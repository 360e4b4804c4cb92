#pragma once

#include "mapcore/MRC.h"

// The candidate of one 8 x 8 tile of a section: its best column's density sum, that column's voxel
// in the section (in map units) and the coverage ratio around it.
struct Grid {
    float density;
    Coordinate coordinate;
    float coverageOfHighDensityNeighborPoint;

    Grid(float den, Coordinate coord, float neighborCoverage);
};

// Orders tiles by density, greatest first.
bool sortBasedOnDensity(Grid grid1, Grid grid2);

// Orders point lists by their number of points, greatest first.
bool sortClusterBasedOnDensity(PointList cluster1, PointList cluster2);
