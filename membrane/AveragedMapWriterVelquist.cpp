#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <vector>

#include "mapcore/Failure.h"
#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"

namespace {

// Calls visitBlock(values) for the cube's blocks of whole sections, gathered in file order into one
// buffer reused from block to block.
template <typename VisitBlock>
void visitFileOrderBlocks(const VoxelArray<float>& cube, std::vector<float>& buffer, VisitBlock visitBlock) {
    const int block = file_order::sectionsPerBlock(cube.nz());
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        file_order::gatherSections(cube, z0, std::min(block, cube.nz() - z0), buffer);
        visitBlock(static_cast<const std::vector<float>&>(buffer));
    }
}

// The running minimum, maximum and double sum of voxels taken in file order: the extremes start at
// +-LARGE_VALUE and give way only to strictly smaller (larger) voxels.
struct ExtremesAndSum {
    float minimum = LARGE_VALUE;
    float maximum = -LARGE_VALUE;
    double sum = 0;
};

ExtremesAndSum addBlock(ExtremesAndSum running, const std::vector<float>& values) {
    for (const float v : values) {
        running.minimum = v < running.minimum ? v : running.minimum;
        running.maximum = v > running.maximum ? v : running.maximum;
        running.sum = running.sum + v;
    }
    return running;
}

// The minimum, maximum and mean of the averaged voxels from one walk in file order; the mean is the
// double sum turned to float and divided by the voxel count.
HeaderStatistics extremesAndMean(const VoxelArray<float>& cube, std::vector<float>& buffer) {
    ExtremesAndSum running;
    visitFileOrderBlocks(cube, buffer, [&running](const std::vector<float>& values) {
        running = addBlock(running, values);
    });
    return {running.minimum, running.maximum, static_cast<float>(running.sum) / static_cast<float>(cube.size()), 0};
}

double addSquaredDeviations(double sum, const std::vector<float>& values, double centre) {
    for (const float v : values) {
        const double deviation = static_cast<double>(v) - centre;
        sum = sum + deviation * deviation;
    }
    return sum;
}

// Writes the voxels in file order and returns their rms deviation from mean, summed in the same walk,
// so that the header describes the file's data.
float writeVoxelsAndRootMeanSquareDeviation(std::ostream& out, const VoxelArray<float>& cube, float mean,
                                            std::vector<float>& buffer) {
    double sum = 0;
    visitFileOrderBlocks(cube, buffer, [&](const std::vector<float>& values) {
        sum = addSquaredDeviations(sum, values, mean);
        out.write(reinterpret_cast<const char*>(values.data()),
                  static_cast<std::streamsize>(values.size() * sizeof(float)));
    });
    return static_cast<float>(std::sqrt(sum / static_cast<double>(cube.size())));
}

}  // namespace

// Velquist writes the averaged map with the input map's header words and the averaged map's statistics.
// The rms is known only once the voxels are written, so the header is written again at the end.
void MRC::writeAveragedMapInMRCFormat(std::string outputMRCFile, MRC& avgMRC) {
    std::cout << std::endl;
    std::cout << "Writing Averaged MRC data to binary file: " << outputMRCFile << std::endl;
    std::ofstream out(outputMRCFile, std::ios::binary | std::ios::trunc);
    if (!out) exitWithError("Can not open binary output file " + outputMRCFile);
    std::vector<float> buffer;
    HeaderStatistics statistics = extremesAndMean(avgMRC.cube, buffer);
    std::cout << "Min Density: " << statistics.dMin << std::endl;
    std::cout << "Max Density: " << statistics.dMax << std::endl;
    std::cout << "Mean Density: " << statistics.dMean << std::endl;
    writeHeader(out, statistics);
    statistics.rms = writeVoxelsAndRootMeanSquareDeviation(out, avgMRC.cube, statistics.dMean, buffer);
    out.seekp(0);
    writeHeader(out, statistics);
    out.close();
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
