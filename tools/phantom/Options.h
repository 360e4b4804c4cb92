#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace phantom {

struct Options {
    std::array<int, 3> size = {128, 160, 96};
    std::array<double, 3> voxelSize = {1, 1, 1};
    std::array<double, 3> origin = {0, 0, 0};
    std::array<int, 3> start = {0, 0, 0};
    std::optional<std::array<int, 3>> sampling;  // default: the extents
    int extendedHeader = 0;                      // bytes between the header and the voxels
    std::uint64_t seed = 1;
    bool filaments = false;  // neither kind asked for: both are drawn
    bool membranes = false;
    int planes = 3;
    double filamentSpacing = 18;
    double filamentDensity = 2.0;
    double membraneDensity = 2.5;
    int membraneCount = 2;
    double noise = 0.5;
    double offset = -0.3;
    std::optional<int> seedRow;  // default: the middle row
    std::string seedsOut;
    std::string clustersOut;
    int clusterMembrane = 0;
    std::string output;
    bool help = false;
};

struct ParsedOptions {
    Options options;
    std::string error;  // empty when the command line was understood
};

ParsedOptions parseOptions(int argc, const char* const* argv);

std::string usageText();

}  // namespace phantom
