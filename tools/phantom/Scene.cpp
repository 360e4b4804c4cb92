#include "tools/phantom/Scene.h"

#include <algorithm>
#include <cmath>

namespace phantom {
namespace {

constexpr double twoPi = 6.28318530717958647692;
constexpr double filamentMarginX = 12;
constexpr double filamentMarginZ = 10;
constexpr double filamentSpacingJitter = 2;
constexpr double membraneMaxBend = 14;  // largest |f(x) + g(y)|
constexpr double membraneMarginZ = membraneMaxBend + 4;
// Membranes closer than this would fall into one cluster of the seed clustering (20.4 voxels in X-Z).
constexpr double membraneSeparation = 36;

struct Range {
    double begin;
    double end;  // exclusive
    double length() const { return end - begin; }
    double centre() const { return 0.5 * (begin + end); }
};

Wave randomWave(Random& random, double minAmplitude, double maxAmplitude, double minPeriod, double maxPeriod) {
    Wave wave;
    wave.amplitude = random.uniform(minAmplitude, maxAmplitude);
    wave.period = random.uniform(minPeriod, maxPeriod);
    wave.phase = random.uniform(0, twoPi);
    return wave;
}

// Positions of up to maxCount evenly spaced items gap apart, centred in the range with a margin.
std::vector<double> centredPositions(const Range& range, double margin, double gap, int maxCount) {
    const double usable = range.length() - 2 * margin;
    const int fitting = usable < 0 ? 1 : static_cast<int>(std::floor(usable / gap)) + 1;
    const int count = std::min(maxCount, fitting);
    std::vector<double> positions;
    for (int k = 0; k < count; ++k) positions.push_back(range.centre() + gap * (k - 0.5 * (count - 1)));
    return positions;
}

void addFilamentPlanes(const Options& options, const Range& zRange, Random& random, Scene& scene) {
    const int nx = options.size[0];
    const double ny = options.size[1];
    const std::vector<double> planes = centredPositions(zRange, filamentMarginZ, filamentPlaneGap, options.planes);
    for (std::size_t k = 0; k < planes.size(); ++k) {
        const int z = static_cast<int>(std::lround(planes[k]));
        const Wave bundle = randomWave(random, 1.0, 2.0, 1.5 * ny, 3.0 * ny);
        // Neighbouring planes are shifted by half a spacing, as in a hexagonal bundle.
        double x = filamentMarginX + (k % 2 == 1 ? 0.5 * options.filamentSpacing : 0.0) +
                   random.uniform(0, filamentSpacingJitter);
        while (x <= nx - 1 - filamentMarginX) {
            Filament filament;
            filament.x0 = x;
            filament.z = z;
            filament.bundle = bundle;
            filament.own = randomWave(random, 0.3, 0.8, 0.5 * ny, 1.0 * ny);
            scene.filaments.push_back(filament);
            x += options.filamentSpacing + random.uniform(-filamentSpacingJitter, filamentSpacingJitter);
        }
    }
}

// The sheets are parallel in X, so that their distance stays above the clustering distance, and
// bend enough in X-Z that a section of constant Z crosses each at well-defined columns.
void addMembranes(const Options& options, const Range& zRange, Random& random, Scene& scene) {
    const double nx = options.size[0];
    const double ny = options.size[1];
    const Wave alongX = randomWave(random, 8.0, 12.0, 1.0 * nx, 1.5 * nx);
    for (double z0 : centredPositions(zRange, membraneMarginZ, membraneSeparation, options.membraneCount)) {
        Membrane membrane;
        membrane.z0 = z0;
        membrane.alongX = alongX;
        membrane.alongY = randomWave(random, 1.0, 2.0, 1.5 * ny, 3.0 * ny);
        scene.membranes.push_back(membrane);
    }
}

}  // namespace

double Wave::at(double t) const { return amplitude * std::sin(twoPi * t / period + phase); }

Scene buildScene(const Options& options, Random& random) {
    const double nz = options.size[2];
    const double split = options.filaments && options.membranes ? std::floor(0.55 * nz) : nz;
    Scene scene;
    if (options.filaments) addFilamentPlanes(options, {0, split}, random, scene);
    if (options.membranes) addMembranes(options, {options.filaments ? split : 0, nz}, random, scene);
    return scene;
}

}  // namespace phantom
