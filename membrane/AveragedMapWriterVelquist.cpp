#include <cmath>
#include <fstream>
#include <iostream>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "mapcore/OutputFile.h"

namespace {

// The rms deviation of the averaged voxels themselves, so that the header describes the file's data.
float rootMeanSquareDeviation(const VoxelArray<float>& cube, float mean) {
    double sum = 0;
    const double centre = mean;
    file_order::visitVoxels(cube, [&](float v) {
        const double deviation = static_cast<double>(v) - centre;
        sum = sum + deviation * deviation;
    });
    return static_cast<float>(std::sqrt(sum / static_cast<double>(cube.size())));
}

}  // namespace

// Velquist writes the averaged map with the input map's header words and the averaged map's statistics.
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
