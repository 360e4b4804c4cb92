/*
 * Picks membrane seed points on one Y section and clusters them. Column sums over 101 rows from
 * the section, and from the row after it, are split into 8 x 8 tiles in X and Z. Each whole tile
 * offers its densest column, and each tile row keeps up to five columns whose coverage above a
 * threshold reaches 0.5. The threshold starts at the slab's mean plus two standard deviations and
 * drops by half a deviation until the points outnumber the tile rows or it can drop no further.
 * The points are then clustered, ordered by size and written out.
 */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <vector>

#include "clustering/DBSCAN.h"
#include "mapcore/DensityStatistics.h"
#include "mapcore/MRC.h"
#include "membrane/ClusterOutput.h"
#include "membrane/CoverageBox.h"
#include "membrane/Grid.h"
#include "membrane/MembraneSettings.h"
#include "membrane/RowSums.h"

namespace {

constexpr int gridSizeX = 8;
constexpr int gridSizeZ = 8;
// Rows past the section: a column sum takes steps 0 to 100, that is 101 rows, and coverage ratios
// are taken against this count.
constexpr int gridSizeY = 100;
// A column must sum above this to become the tile's best; if none does, bestX and bestZ stay -1.
constexpr float bestColumnStart = -100000;
constexpr float coverageNeeded = 0.5f;
constexpr std::size_t pointsPerTileRow = 5;
constexpr double clusteringFactor = 1.8;
constexpr int minimumNeighbourCount = 2;

// The density sums of the columns of one section: (x, z) holds the sum over the rows voxelIndexY,
// voxelIndexY + direction, ..., voxelIndexY + 100 * direction, taken in that order; rows outside the
// map are left out.
class SectionColumns {
public:
    // Rows are gathered for each x in step order, and rows outside the map are skipped, so near an
    // edge fewer rows are summed: voxelIndexY 150, direction 1 and ny 160 sum rows 150 to 159
    // only. The row index is formed in 64 bits, so stepping 100 rows cannot overflow int.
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

// Only whole tiles are counted: nx 100 gives 12 tiles along X, and columns 96 to 99 are never
// scanned.
struct TileLayout {
    int tilesAlongX;
    int tilesAlongZ;
};

// One record per whole tile, tile row by tile row along Z and along X within a row; counts holds the
// column counts of the section's coverage rows under the pass's threshold.
std::vector<Grid> scanTiles(MRC& map, const SectionColumns& section, TileLayout layout,
                            const coverage::ColumnCounts& counts) {
    std::vector<Grid> grids;
    grids.reserve(static_cast<std::size_t>(layout.tilesAlongX) * layout.tilesAlongZ);
    // With Z outermost, tile row r sits at indices r * tilesAlongX up to the next row, the layout
    // selectFromTileRows slices by.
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
            // Coverage is read at the chosen column only, from the counts taken under this pass's
            // threshold.
            grids.emplace_back(best, point, coverage::ratio(counts.boxCount(bestX, bestZ), gridSizeY));
        }
    return grids;
}

// Up to five points per tile row: the densest tiles whose coverage reaches 0.5.
void selectFromTileRows(std::vector<Grid>& grids, TileLayout layout, PointList& selected) {
    for (int r = 0; r < layout.tilesAlongZ; ++r) {
        const auto rowBegin = grids.begin() + static_cast<std::ptrdiff_t>(r) * layout.tilesAlongX;
        const auto rowEnd = rowBegin + layout.tilesAlongX;
        // Sorts each tile row in place, densest first; std::sort leaves the order of equal
        // densities unspecified.
        std::sort(rowBegin, rowEnd, sortBasedOnDensity);
        std::size_t taken = 0;
        for (auto tile = rowBegin; tile != rowEnd && taken < pointsPerTileRow; ++tile)
            if (tile->coverageOfHighDensityNeighborPoint >= coverageNeeded) {
                selected.push_back(tile->coordinate);
                ++taken;
            }
    }
}

// 1.8 tile diagonals in map units.
float clusteringDistance(double apixX, double apixZ) {
    // Example with voxel size 1: each reach is 8 * 1.8 = 14.4, and the distance is sqrt(207.36 +
    // 207.36), about 20.36.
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

// Orders by point count, larger lists first.
bool sortClusterBasedOnDensity(PointList cluster1, PointList cluster2) { return cluster1.size() > cluster2.size(); }

float MRC::numberOfNeighborAboveThreashold(int xIndex, int yIndex, int zIndex, float minThreshold, int stepAlongY) {
    const coverage::AxisRange xs = coverage::boxColumnsX(xIndex, nx), zs = coverage::boxColumnsZ(zIndex, nz);
    const coverage::AxisRange ys = coverage::boxRows(yIndex, stepAlongY, membraneDirection, ny);
    std::int64_t count = 0;
    for (int x = xs.first; x <= xs.last; ++x)
        for (int y = ys.first; y <= ys.last; ++y) {
            const float* row = cube.row(x, y);
            // Counts voxels strictly above the threshold; the box bounds come from the coverage
            // helpers, and the ratio is taken against stepAlongY.
            for (int z = zs.first; z <= zs.last; ++z) count += row[z] > minThreshold;
        }
    return coverage::ratio(count, stepAlongY);
}

void MRC::detectMembraneSeedPoints(int yIndex, std::vector<PointList>& clusters, std::string outputDirectory) {
    const TileLayout layout{nx / gridSizeX, nz / gridSizeZ};
    std::cout << "Number of Grud along: X: " << layout.tilesAlongX << " Z: " << layout.tilesAlongZ << std::endl;

    const int direction = membraneDirection;
    // The slab holds the same 101 rows the column sums start from: yIndex 140 with direction -1
    // gives rows 40 to 140.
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
    // With one cross section, the loop needs more points than tile rows: a map with a single tile
    // row stops at two points.
    const std::size_t stopBound = static_cast<std::size_t>(layout.tilesAlongZ) * numberOfYCrossSectionToConsdier;
    const float smallestAveragedVoxel = smallestNumber(cube);
    coverage::ColumnCounts counts(nx, nz);
    PointList maxGridCenterCoordinate;
    while (true) {
        // Each pass rebuilds the points from both sections, so a lower threshold replaces the
        // earlier pass's points rather than adding to them.
        maxGridCenterCoordinate.clear();
        for (const SectionColumns& section : sections) {
            // The counts depend on both the section row and the threshold, so they are redone for
            // each section in each pass.
            counts.countAbove(cube, coverage::boxRows(section.voxelIndexY(), gridSizeY, direction, ny),
                              minThreashold);
            std::vector<Grid> grids = scanTiles(*this, section, layout, counts);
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
    // Larger clusters come first, so point list 0 is the largest.
    std::sort(clusters.begin(), clusters.end(), sortClusterBasedOnDensity);
    outputClusters(*this, clusters, outputDirectory, yIndex + 2 * direction);
}
