#include "membrane/AveragedMap.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "mapcore/DensityStatistics.h"
#include "mapcore/LargeBlock.h"
#include "mapcore/MRC.h"
#include "membrane/RowSums.h"

namespace {

constexpr int halfWindowXZ = 5;
constexpr int halfWindowY = 10;
constexpr int windowY = 2 * halfWindowY + 1;

// The squares of one Y section, each X row padded with halfWindowXZ zeros on both ends along Z.
// Adding a zero square leaves a sum of squares bit for bit as it was (the sum is never -0), so
// the padding stands for the positions outside the map that the window skips.
class SquaredSection {
public:
    SquaredSection(int nx, int nz)
        : rowLength_(static_cast<std::int64_t>(nz) + 2 * halfWindowXZ),
          nz_(nz),
          cells_(static_cast<std::size_t>(nx * rowLength_), 0.0f) {}

    void fill(const VoxelArray<float>& density, int y) {
        for (int x = 0; x < density.nx(); ++x) {
            const float* in = density.row(x, y);
            float* squared = cells_.data() + x * rowLength_ + halfWindowXZ;
            for (int z = 0; z < nz_; ++z) squared[z] = in[z] * in[z];
        }
    }

    // Row x' shifted by dz: element z holds the square at (x', z + dz), or 0 outside the map.
    const float* shiftedRow(int x, int dz) const { return cells_.data() + x * rowLength_ + halfWindowXZ + dz; }

private:
    std::int64_t rowLength_;
    int nz_;
    std::vector<float> cells_;
};

// The window sums w of the last 21 sections at most: section y lives in slot y mod 21, so each
// averaged section is summed as soon as the last section of its Y window is, and no map-sized work
// cube is needed.
class WindowSumSlab {
public:
    WindowSumSlab(int nx, int ny, int nz)
        : nx_(nx),
          nz_(nz),
          slots_(std::min(ny, windowY)),
          cells_(allocateLargeArray<float>(static_cast<std::size_t>(slots_) * nx * nz,
                                           "the window sums of the averaging")) {}

    float* row(int x, int y) { return cells_.get() + (static_cast<std::int64_t>(y % slots_) * nx_ + x) * nz_; }

private:
    int nx_;
    int nz_;
    int slots_;
    LargeArray<float> cells_;
};

// The last index of the window up to halfWidth beyond i that lies in [0, extent), summed in 64 bits so
// that an index near the int limit has room for the window.
int lastInWindow(int i, int halfWidth, int extent) {
    return static_cast<int>(std::min<std::int64_t>(std::int64_t{extent} - 1, std::int64_t{i} + halfWidth));
}

// w(x, y, z) for every x and z of section y.
void sumSectionOverXZWindow(const SquaredSection& squared, int nx, int nz, int y, WindowSumSlab& slab,
                            std::vector<const float*>& terms) {
    for (int x = 0; x < nx; ++x) {
        const int xFirst = std::max(0, x - halfWindowXZ), xLast = lastInWindow(x, halfWindowXZ, nx);
        terms.clear();
        for (int dz = -halfWindowXZ; dz <= halfWindowXZ; ++dz)
            for (int xNeighbour = xFirst; xNeighbour <= xLast; ++xNeighbour)
                terms.push_back(squared.shiftedRow(xNeighbour, dz));
        sumRowsInOrder(terms, nz, slab.row(x, y));
    }
}

// Averaged section y from the window sums of sections y - 10 .. y + 10, which the slab holds.
void sumSectionOverYWindow(WindowSumSlab& slab, int y, VoxelArray<float>& averaged,
                           std::vector<const float*>& terms) {
    const int yFirst = std::max(0, y - halfWindowY), yLast = lastInWindow(y, halfWindowY, averaged.ny());
    for (int x = 0; x < averaged.nx(); ++x) {
        terms.clear();
        for (int yNeighbour = yFirst; yNeighbour <= yLast; ++yNeighbour) terms.push_back(slab.row(x, yNeighbour));
        sumRowsInOrder(terms, averaged.nz(), averaged.row(x, y));
    }
}

}  // namespace

void sumSquaresOverWindow(const VoxelArray<float>& density, VoxelArray<float>& averaged,
                          const std::function<void(int y)>& beforeSection) {
    const int nx = density.nx(), ny = density.ny(), nz = density.nz();
    SquaredSection squared(nx, nz);
    WindowSumSlab slab(nx, ny, nz);
    std::vector<const float*> terms;
    for (int y = 0; y < ny; ++y) {
        beforeSection(y);
        squared.fill(density, y);
        sumSectionOverXZWindow(squared, nx, nz, y, slab, terms);
        if (y >= halfWindowY) sumSectionOverYWindow(slab, y - halfWindowY, averaged, terms);
    }
    // The last sections' Y windows end at the map's last section.
    for (int y = std::max(0, ny - halfWindowY); y < ny; ++y) sumSectionOverYWindow(slab, y, averaged, terms);
}

void MRC::makeDensityNonNegetive() { shiftAllDensities(cube, minDensity()); }

void MRC::setMRCHeader(MRC& avgMRC) {
    avgMRC.nx = nx;
    avgMRC.ny = ny;
    avgMRC.nz = nz;
    avgMRC.mx = mx;
    avgMRC.my = my;
    avgMRC.mz = mz;
    avgMRC.nxStart = nxStart;
    avgMRC.nyStart = nyStart;
    avgMRC.nzStart = nzStart;
    avgMRC.xLength = xLength;
    avgMRC.yLength = yLength;
    avgMRC.zLength = zLength;
    avgMRC.xOrigin = xOrigin;
    avgMRC.yOrigin = yOrigin;
    avgMRC.zOrigin = zOrigin;
}

void MRC::averageAlongXZDirection(MRC& avgMRC, std::string outputDirectory) {
    std::cout << "Averaging along XZ Direction..." << std::endl;
    std::cout << "Make density non negative..." << std::endl;
    makeDensityNonNegetive();
    setMRCHeader(avgMRC);
    std::cout << "Allocate memory for averaged map..." << std::endl;
    avgMRC.cube.allocate(nx, ny, nz, "the averaged map");
    std::cout << "Averaging Map..." << std::endl;
    sumSquaresOverWindow(cube, avgMRC.cube, [](int y) { std::cout << "Average Slice: " << y << std::endl; });
    // Only the averaging reads the input cube; releasing it keeps the peak at two maps.
    cube.release();
    writeAveragedMapInMRCFormat(outputDirectory + "dataset_4_averaged_XZ.mrc", avgMRC);
}
