#include <algorithm>
#include <cmath>
#include <cstdint>
#include <iostream>
#include <limits>
#include <vector>

#include "clustering/DBSCAN.h"
#include "mapcore/MRC.h"
#include "membrane/ClusterOutput.h"
#include "membrane/Grid.h"
#include "membrane/MembraneSettings.h"
#include "membrane/RowSums.h"

namespace {

constexpr int gridSizeX = 8;
constexpr int gridSizeZ = 8;
constexpr int gridSizeY = 100;
constexpr float bestColumnStart = -100000;
constexpr float coverageNeeded = 0.5f;
constexpr std::size_t pointsPerTileRow = 5;
constexpr double clusteringFactor = 1.8;
constexpr int minimumNeighbourCount = 2;

// The box of the coverage around a voxel: X from -3 to +2 and Z from -5 to +4.
constexpr int coverageBelowX = 3, coverageAboveX = 2;
constexpr int coverageBelowZ = 5, coverageAboveZ = 4;
constexpr int coverageBoxXZ = (coverageBelowX + coverageAboveX + 1) * (coverageBelowZ + coverageAboveZ + 1);

// Inclusive bounds along one axis, clipped to the map: positions outside it are not counted.
struct AxisRange {
    int first;
    int last;
};

AxisRange clippedToAxis(std::int64_t first, std::int64_t last, int extent) {
    return {static_cast<int>(std::max<std::int64_t>(first, 0)),
            static_cast<int>(std::min<std::int64_t>(last, std::int64_t{extent} - 1))};
}

// The density sums of the columns of one section: (x, z) holds the sum over the rows voxelIndexY,
// voxelIndexY + direction, ..., voxelIndexY + 100 * direction, taken in that order; rows outside the
// map are left out.
class SectionColumns {
public:
    SectionColumns(const VoxelArray<float>& cube, int voxelIndexY, int direction)
        : voxelIndexY_(voxelIndexY), nz_(cube.nz()), sums_(static_cast<std::size_t>(cube.nx()) * cube.nz()) {
        std::vector<const float*> rows;
        for (int x = 0; x < cube.nx(); ++x) {
            rows.clear();
            for (int step = 0; step <= gridSizeY; ++step) {
                const std::int64_t y = voxelIndexY + static_cast<std::int64_t>(step) * direction;
                if (y >= 0 && y < cube.ny()) rows.push_back(cube.row(x, static_cast<int>(y)));
            }
            sumRowsInOrder(rows, nz_, sums_.data() + static_cast<std::size_t>(x) * nz_);
        }
    }

    int voxelIndexY() const { return voxelIndexY_; }
    float sum(int x, int z) const { return sums_[static_cast<std::size_t>(x) * nz_ + z]; }

private:
    int voxelIndexY_;
    int nz_;
    std::vector<float> sums_;
};

struct TileLayout {
    int tilesAlongX;
    int tilesAlongZ;
};

// One record per whole tile, tile row by tile row along Z and along X within a row.
std::vector<Grid> scanTiles(MRC& map, const SectionColumns& section, TileLayout layout, float minThreashold) {
    std::vector<Grid> grids;
    grids.reserve(static_cast<std::size_t>(layout.tilesAlongX) * layout.tilesAlongZ);
    for (int z0 = 0; z0 < layout.tilesAlongZ * gridSizeZ; z0 += gridSizeZ)
        for (int x0 = 0; x0 < layout.tilesAlongX * gridSizeX; x0 += gridSizeX) {
            float best = bestColumnStart;
            int bestX = -1, bestZ = -1;
            for (int z = z0; z < z0 + gridSizeZ; ++z)
                for (int x = x0; x < x0 + gridSizeX; ++x)
                    if (section.sum(x, z) > best) {
                        best = section.sum(x, z);
                        bestX = x;
                        bestZ = z;
                    }
            Coordinate point;
            map.getCoordinateFromIndex(bestX, section.voxelIndexY(), bestZ, point);
            const float coverage =
                map.numberOfNeighborAboveThreashold(bestX, section.voxelIndexY(), bestZ, minThreashold, gridSizeY);
            grids.emplace_back(best, point, coverage);
        }
    return grids;
}

// Up to five points per tile row: the densest tiles whose coverage reaches 0.5.
void selectFromTileRows(std::vector<Grid>& grids, TileLayout layout, PointList& selected) {
    for (int r = 0; r < layout.tilesAlongZ; ++r) {
        const auto rowBegin = grids.begin() + static_cast<std::ptrdiff_t>(r) * layout.tilesAlongX;
        const auto rowEnd = rowBegin + layout.tilesAlongX;
        std::sort(rowBegin, rowEnd, sortBasedOnDensity);
        std::size_t taken = 0;
        for (auto tile = rowBegin; tile != rowEnd && taken < pointsPerTileRow; ++tile)
            if (tile->coverageOfHighDensityNeighborPoint >= coverageNeeded) {
                selected.push_back(tile->coordinate);
                ++taken;
            }
    }
}

// The smallest voxel that is a number; +infinity when there is none.
float smallestVoxel(const VoxelArray<float>& cube) {
    float smallest = std::numeric_limits<float>::infinity();
    const float* cells = cube.data();
    for (std::int64_t i = 0; i < cube.size(); ++i) smallest = std::min(smallest, cells[i]);
    return smallest;
}

// 1.8 tile diagonals in map units.
float clusteringDistance(double apixX, double apixZ) {
    const double reachX = gridSizeX * clusteringFactor * apixX;
    const double reachZ = gridSizeZ * clusteringFactor * apixZ;
    const float maxSquaredDistanceX = static_cast<float>(reachX * reachX);
    const float maxSquaredDistanceZ = static_cast<float>(reachZ * reachZ);
    return std::sqrt(maxSquaredDistanceX + maxSquaredDistanceZ);
}

}  // namespace

Grid::Grid(float den, Coordinate coord, float neighborCoverage)
    : density(den), coordinate(coord), coverageOfHighDensityNeighborPoint(neighborCoverage) {}

bool sortBasedOnDensity(Grid grid1, Grid grid2) { return grid1.density > grid2.density; }

bool sortClusterBasedOnDensity(PointList cluster1, PointList cluster2) { return cluster1.size() > cluster2.size(); }

float MRC::numberOfNeighborAboveThreashold(int xIndex, int yIndex, int zIndex, float minThreshold, int stepAlongY) {
    const std::int64_t direction = membraneDirection;
    const std::int64_t yFirst = direction == -1 ? std::int64_t{yIndex} - stepAlongY : yIndex;
    const std::int64_t yLast = direction == -1 ? yIndex : yIndex + stepAlongY * direction - 1;
    const AxisRange xs = clippedToAxis(std::int64_t{xIndex} - coverageBelowX, std::int64_t{xIndex} + coverageAboveX, nx);
    const AxisRange ys = clippedToAxis(yFirst, yLast, ny);
    const AxisRange zs = clippedToAxis(std::int64_t{zIndex} - coverageBelowZ, std::int64_t{zIndex} + coverageAboveZ, nz);
    std::int64_t count = 0;
    for (int x = xs.first; x <= xs.last; ++x)
        for (int y = ys.first; y <= ys.last; ++y) {
            const float* row = cube.row(x, y);
            for (int z = zs.first; z <= zs.last; ++z) count += row[z] > minThreshold;
        }
    return static_cast<float>(count) / static_cast<float>(std::int64_t{stepAlongY} * coverageBoxXZ);
}

void MRC::detectMembraneSeedPoints(int yIndex, std::vector<PointList>& clusters, std::string outputDirectory) {
    const TileLayout layout{nx / gridSizeX, nz / gridSizeZ};
    std::cout << "Number of Grud along: X: " << layout.tilesAlongX << " Z: " << layout.tilesAlongZ << std::endl;

    const int direction = membraneDirection;
    const int slabBegin = direction == 1 ? yIndex : yIndex + gridSizeY * direction;
    const int slabEnd = direction == 1 ? yIndex + gridSizeY : yIndex;
    const float mean = meanDensityInSection(0, nx - 1, slabBegin, slabEnd, 0, nz - 1);
    const float stDeviation = standardDeviationInSection(0, nx - 1, slabBegin, slabEnd, 0, nz - 1, mean);
    std::cout << "Mean and standard deviation within the section" << std::endl;
    std::cout << "mean: " << mean << ", stDev: " << stDeviation << std::endl;
    float minThreashold = mean + 2 * stDeviation;
    std::cout << "Initial Threshold: " << minThreashold << std::endl;

    // The column sums do not depend on the threshold, so both sections are summed once for all passes.
    const SectionColumns sections[] = {SectionColumns(cube, yIndex, direction),
                                       SectionColumns(cube, yIndex + direction, direction)};
    const int numberOfYCrossSectionToConsdier = 1;
    const std::size_t stopBound = static_cast<std::size_t>(layout.tilesAlongZ) * numberOfYCrossSectionToConsdier;
    const float smallestAveragedVoxel = smallestVoxel(cube);
    PointList maxGridCenterCoordinate;
    while (true) {
        maxGridCenterCoordinate.clear();
        for (const SectionColumns& section : sections) {
            std::vector<Grid> grids = scanTiles(*this, section, layout, minThreashold);
            std::cout << "Y cross section = " << section.voxelIndexY() << ", Number of Grid: " << grids.size()
                      << std::endl;
            selectFromTileRows(grids, layout, maxGridCenterCoordinate);
        }
        std::cout << std::endl;
        std::cout << "Number of points for threshold: " << minThreashold << " " << maxGridCenterCoordinate.size()
                  << std::endl;
        if (maxGridCenterCoordinate.size() > stopBound) break;
        // A threshold that no longer moves, or already lies below every voxel, can find no further point.
        const float lowered = static_cast<float>(minThreashold - 0.5 * stDeviation);
        if (!(lowered < minThreashold) || minThreashold < smallestAveragedVoxel) break;
        minThreashold = lowered;
    }

    const float maxDistanceToNeighbors = clusteringDistance(getApixX(), getApixZ());
    std::cout << "max Distance: " << maxDistanceToNeighbors << std::endl;
    {
        DBScan dbscan(maxGridCenterCoordinate, maxDistanceToNeighbors, minimumNeighbourCount);
        dbscan.makeClusterFromPoints(clusters);
    }
    std::cout << "Cluster size: " << clusters.size() << std::endl;
    std::sort(clusters.begin(), clusters.end(), sortClusterBasedOnDensity);
    outputClusters(*this, clusters, outputDirectory, yIndex + 2 * direction);
}
