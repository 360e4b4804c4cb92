#include <iostream>

#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OutputFile.h"
#include "membrane/AveragedMapStatistics.h"

// Velquist writes the averaged map with the input map's header words and the averaged map's statistics.
// Every header word and the buffer of the voxels are made before the file is opened, so that a failure on
// the way leaves an old file as it was, and the header is written once, ahead of the voxels, so that the file may be a pipe.
void MRC::writeAveragedMapInMRCFormat(std::string outputMRCFile, MRC& avgMRC) {
    std::cout << std::endl;
    std::cout << "Writing Averaged MRC data to binary file: " << outputMRCFile << std::endl;
    const HeaderStatistics statistics = averagedMapStatistics(avgMRC.cube);
    const LargeArray<float> sections = file_order::blockBuffer(avgMRC.cube);
    OutputFile out(outputMRCFile, "Can not open binary output file ", WriteFailure::EndsRun);
    printAveragedMapStatistics(statistics);
    writeHeader(out.stream(), statistics);
    file_order::writeVoxels(out.stream(), avgMRC.cube, sections.get());
    out.close();
    std::cout << std::endl;
    std::cout << "writing complete" << std::endl;
}
