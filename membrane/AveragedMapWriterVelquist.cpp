#include <cmath>
#include <fstream>
#include <iostream>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

namespace {

// The running minimum, maximum and double sum of voxels taken in file order: the extremes start at
// +-LARGE_VALUE and give way only to strictly smaller (larger) voxels.
struct ExtremesAndSum {
    float minimum = LARGE_VALUE;
    float maximum = -LARGE_VALUE;
    double sum = 0;
};

ExtremesAndSum addBlock(ExtremesAndSum running, const float* values, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const float v = values[i];
        running.minimum = v < running.minimum ? v : running.minimum;
        running.maximum = v > running.maximum ? v : running.maximum;
        running.sum = running.sum + v;
    }
    return running;
}

// The minimum, maximum and mean of the averaged voxels from one walk in file order; the mean is the
// double sum turned to float and divided by the voxel count.
HeaderStatistics extremesAndMean(const VoxelArray<float>& cube) {
    ExtremesAndSum running;
    file_order::visitSectionBlocks(cube, [&running](const float* values, std::size_t count) {
        running = addBlock(running, values, count);
    });
    return {running.minimum, running.maximum, static_cast<float>(running.sum) / static_cast<float>(cube.size()), 0};
}

double addSquaredDeviations(double sum, const float* values, std::size_t count, double centre) {
    for (std::size_t i = 0; i < count; ++i) {
        const double deviation = static_cast<double>(values[i]) - centre;
        sum = sum + deviation * deviation;
    }
    return sum;
}

// Writes the voxels in file order and returns their rms deviation from mean, summed in the same walk,
// so that the header describes the file's data.
float writeVoxelsAndRootMeanSquareDeviation(std::ostream& out, const VoxelArray<float>& cube, float mean) {
    double sum = 0;
    file_order::visitSectionBlocks(cube, [&](const float* values, std::size_t count) {
        sum = addSquaredDeviations(sum, values, count, mean);
        out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(float)));
    });
    return static_cast<float>(std::sqrt(sum / static_cast<double>(cube.size())));
}

}  // namespace

// Velquist writes the averaged map with the input map's header words and the averaged map's statistics.
// The rms is known only once the voxels are written, so the header is written again at the end.
void MRC::writeAveragedMapInMRCFormat(std::string outputMRCFile, MRC& avgMRC) {
    std::cout << std::endl;
    std::cout << "Writing Averaged MRC data to binary file: " << outputMRCFile << std::endl;
    std::ofstream out =
        createOutputFile(outputMRCFile, std::ios::binary, "Can not open binary output file ", WriteFailure::EndsRun);
    HeaderStatistics statistics = extremesAndMean(avgMRC.cube);
    std::cout << "Min Density: " << statistics.dMin << std::endl;
    std::cout << "Max Density: " << statistics.dMax << std::endl;
    std::cout << "Mean Density: " << statistics.dMean << std::endl;
    writeHeader(out, statistics);
    statistics.rms = writeVoxelsAndRootMeanSquareDeviation(out, avgMRC.cube, statistics.dMean);
    out.seekp(0);
    writeHeader(out, statistics);
    closeOutputFile(out, outputMRCFile, WriteFailure::EndsRun);
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
