#include <cmath>
#include <cstddef>
#include <fstream>
#include <iostream>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

namespace {

// Kept out of line so that the running sum stays in a register; inlined into the walk, it lives in memory
// across the gathering of each block, which slows every dependent addition several times over.
[[gnu::noinline]] double addSquaredDeviations(double sum, const float* values, std::size_t count, double centre) {
    for (std::size_t i = 0; i < count; ++i) {
        const double deviation = static_cast<double>(values[i]) - centre;
        sum = sum + deviation * deviation;
    }
    return sum;
}

// The rms deviation of the voxels from mean, summed in file order, so that the header describes the
// file's data.
float rootMeanSquareDeviation(const VoxelArray<float>& cube, float mean) {
    double sum = 0;
    file_order::visitSectionBlocks(cube, [&](const float* values, std::size_t count) {
        sum = addSquaredDeviations(sum, values, count, mean);
    });
    return static_cast<float>(std::sqrt(sum / static_cast<double>(cube.size())));
}

}  // namespace

// Velquist writes the averaged map with the input map's header words and the averaged map's statistics.
// Every header word is formed before the header is written, once and ahead of the voxels, so that the
// file may be a pipe.
void MRC::writeAveragedMapInMRCFormat(std::string outputMRCFile, MRC& avgMRC) {
    std::cout << std::endl;
    std::cout << "Writing Averaged MRC data to binary file: " << outputMRCFile << std::endl;
    std::ofstream out =
        createOutputFile(outputMRCFile, std::ios::binary, "Can not open binary output file ", WriteFailure::EndsRun);
    HeaderStatistics statistics{};
    statistics.dMin = minDensity(avgMRC);
    statistics.dMax = maxDensity(avgMRC);
    statistics.dMean = meanDensity(avgMRC);
    statistics.rms = rootMeanSquareDeviation(avgMRC.cube, statistics.dMean);
    writeHeader(out, statistics);
    file_order::writeVoxels(out, avgMRC.cube);
    closeOutputFile(out, outputMRCFile, WriteFailure::EndsRun);
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
