#include <cstdlib>
#include <iostream>

#include "mapcore/MarkerFile.h"

namespace {

// One unseeded draw of the runtime generator, so a run's colour sequence repeats from run to run.
float randomColourComponent() { return static_cast<float>((std::rand() % 255) / 255.0); }

}  // namespace

// The marker style of Velquist and Dovrine: the id is not written.
void MRC::writeDataInCMMFormat(std::string outputFile, PointList coordinates, std::string filamentName, int) {
    const float red = randomColourComponent();
    const float green = randomColourComponent();
    const float blue = randomColourComponent();
    const MarkerStyle style{filamentName, {{red, green, blue}}, static_cast<float>(5 * getApixX()), false, ""};
    writeMarkerFile(outputFile, coordinates, style);
    std::cout << "Writing data in CMM format is complete" << std::endl;
}
