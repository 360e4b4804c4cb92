// phantom: writes a synthetic tomogram-like MRC map with filament bundles and membrane sheets.
#include <cstdint>
#include <iostream>
#include <new>
#include <string>

#include "tools/phantom/MapFile.h"
#include "tools/phantom/Markers.h"
#include "tools/phantom/Options.h"
#include "tools/phantom/Random.h"
#include "tools/phantom/Scene.h"
#include "tools/phantom/Volume.h"

namespace {

// Writes the message to stderr and returns exit status 1, so callers can return its result
// directly.
int fail(const std::string& message) {
    std::cerr << "phantom: " << message << "\n";
    return 1;
}

// Structures and noise draw from separate streams, so the noise of a seed is the same whatever
// structures are asked for.
constexpr std::uint64_t noiseStream = 0x6E6F697365ULL;

int makePhantom(int argc, char** argv) {
    const phantom::ParsedOptions parsed = phantom::parseOptions(argc, argv);
    const phantom::Options& options = parsed.options;
    // Once --help has been read, usage is printed and 0 returned, even if an error was also
    // recorded.
    if (options.help) {
        std::cout << phantom::usageText();
        return 0;
    }
    if (!parsed.error.empty()) return fail(parsed.error + " (see phantom --help)");

    phantom::Random structureRandom(options.seed);
    const phantom::Scene scene = phantom::buildScene(options, structureRandom);
    // The scene can hold fewer membranes than --membrane-count when Z is short. This check guards
    // the indexing below and fails before the map is written.
    if (!options.clustersOut.empty() && options.clusterMembrane >= static_cast<int>(scene.membranes.size()))
        return fail("--cluster-membrane " + std::to_string(options.clusterMembrane) + " but the map holds " +
                    std::to_string(scene.membranes.size()) + " membrane(s)");

    // XOR with the constant starts the noise stream from a state different from the structure
    // stream's.
    phantom::Random noiseRandom(options.seed ^ noiseStream);
    const phantom::Volume volume = phantom::renderVolume(options, scene, noiseRandom);
    const phantom::MapGeometry geometry = phantom::MapGeometry::fromOptions(options);
    if (!phantom::writeMap(options.output, geometry, volume)) return fail("cannot write " + options.output);

    // The default is the middle row by integer division: NY 160 gives row 80.
    const int row = options.seedRow.value_or(options.size[1] / 2);
    if (!options.seedsOut.empty() &&
        !phantom::writeMarkers(options.seedsOut, "seeds", phantom::filamentSeeds(scene, geometry, row), geometry))
        return fail("cannot write " + options.seedsOut);
    if (!options.clustersOut.empty() &&
        !phantom::writeMarkers(options.clustersOut, "cluster",
                               phantom::membranePoints(scene.membranes[options.clusterMembrane], geometry, row),
                               geometry))
        return fail("cannot write " + options.clustersOut);

    std::cout << "phantom: wrote " << options.output << " (" << options.size[0] << " x " << options.size[1]
              << " x " << options.size[2] << ", " << scene.filaments.size() << " filaments, "
              << scene.membranes.size() << " membranes, seed " << options.seed << ")\n";
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return makePhantom(argc, argv);
    } catch (const std::bad_alloc&) {
        return fail("not enough memory for the map and its structures");
    }
}
