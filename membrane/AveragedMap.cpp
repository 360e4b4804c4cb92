#include "membrane/AveragedMap.h"

#include <algorithm>
#include <cstdint>
#include <iostream>
#include <vector>

#include "mapcore/DensityStatistics.h"
#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "membrane/RowSums.h"

namespace {

constexpr int halfWindowXZ = 5;
constexpr int halfWindowY = 10;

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

}  // namespace

void sumSquaresOverXZWindow(const VoxelArray<float>& density, VoxelArray<float>& workCube,
                            const std::function<void(int y)>& beforeSection) {
    const int nx = density.nx(), ny = density.ny(), nz = density.nz();
    SquaredSection squared(nx, nz);
    std::vector<const float*> terms;
    for (int y = 0; y < ny; ++y) {
        beforeSection(y);
        squared.fill(density, y);
        for (int x = 0; x < nx; ++x) {
            const int xFirst = std::max(0, x - halfWindowXZ), xLast = std::min(nx - 1, x + halfWindowXZ);
            terms.clear();
            for (int dz = -halfWindowXZ; dz <= halfWindowXZ; ++dz)
                for (int xNeighbour = xFirst; xNeighbour <= xLast; ++xNeighbour)
                    terms.push_back(squared.shiftedRow(xNeighbour, dz));
            sumRowsInOrder(terms, nz, workCube.row(x, y));
        }
    }
}

void sumOverYWindow(const VoxelArray<float>& workCube, VoxelArray<float>& averaged) {
    const int nx = workCube.nx(), ny = workCube.ny(), nz = workCube.nz();
    std::vector<const float*> terms;
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y) {
            terms.clear();
            for (int yNeighbour = std::max(0, y - halfWindowY); yNeighbour <= std::min(ny - 1, y + halfWindowY);
                 ++yNeighbour)
                terms.push_back(workCube.row(x, yNeighbour));
            sumRowsInOrder(terms, nz, averaged.row(x, y));
        }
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
    avgMRC.cube.allocate(nx, ny, nz);
    VoxelArray<float> tempCube;
    tempCube.allocate(nx, ny, nz);
    std::cout << "Averaging Map..." << std::endl;
    sumSquaresOverXZWindow(cube, tempCube, [](int y) { std::cout << "Average Slice: " << y << std::endl; });
    sumOverYWindow(tempCube, avgMRC.cube);
    tempCube.release();
    writeAveragedMapInMRCFormat(outputDirectory + "dataset_4_averaged_XZ.mrc", avgMRC);
}

float MRC::minDensity(MRC& mrc) {
    const float minimum = smallestDensity(mrc.cube);
    std::cout << "Min Density: " << minimum << std::endl;
    return minimum;
}

float MRC::maxDensity(MRC& mrc) {
    const float maximum = largestDensity(mrc.cube);
    std::cout << "Max Density: " << maximum << std::endl;
    return maximum;
}

float MRC::meanDensity(MRC& mrc) {
    double sum = 0;
    file_order::visitVoxels(mrc.cube, [&sum](float v) { sum = sum + v; });
    const float mean = static_cast<float>(sum) / static_cast<float>(mrc.cube.size());
    std::cout << "Mean Density: " << mean << std::endl;
    return mean;
}
