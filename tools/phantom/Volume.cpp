/*
 * Renders a Scene into a dense float grid. Every voxel first gets the offset plus a scaled normal
 * draw, in file order, so a seed gives the same noise at each voxel. Each filament and membrane
 * then adds a Gaussian profile, computed only in a window clipped to the map. addNoise assigns
 * while the structure passes add, so addNoise must run first.
 */
#include "tools/phantom/Volume.h"

#include <algorithm>
#include <cmath>

namespace phantom {
namespace {

// Profiles are cut off where they fall below exp(-8) of their peak.
constexpr double profileReach = 4.0;

struct Span {
    int begin;
    int end;  // exclusive
};

// The voxels within reach of a profile centred at centre, clipped to [0, extent).
Span spanAround(double centre, double sigma, int extent) {
    // For example, centre 10.3 and sigma 1 give begin ceil(6.3) = 7 and end floor(14.3) + 1 = 15,
    // which covers voxels 7 to 14. A centre far outside the map gives end ≤ begin, and the max
    // turns that into an empty span.
    const double reach = profileReach * sigma;
    const int begin = std::max(0, static_cast<int>(std::ceil(centre - reach)));
    const int end = std::min(extent, static_cast<int>(std::floor(centre + reach)) + 1);
    return {begin, std::max(begin, end)};
}

// Gives 1 at distance 0, so density is the peak value added at the centre.
double gaussian(double squaredDistance, double sigma) { return std::exp(-squaredDistance / (2 * sigma * sigma)); }

void addNoise(const Options& options, Random& noise, Volume& volume) {
    const auto& [nx, ny, nz] = volume.size();
    for (int z = 0; z < nz; ++z)
        for (int y = 0; y < ny; ++y)
            for (int x = 0; x < nx; ++x)
                volume.at(x, y, z) = static_cast<float>(options.offset + options.noise * noise.normal());
}

void addFilament(const Filament& filament, double density, Volume& volume) {
    const auto& [nx, ny, nz] = volume.size();
    // The Z window is fixed because the filament lies in one plane. The X window is recomputed for
    // each row as the centre wanders, and the squared X-Z distance gives a tube running along Y.
    const Span zs = spanAround(filament.z, filamentSigma, nz);
    for (int y = 0; y < ny; ++y) {
        const double xc = filament.xAt(y);
        const Span xs = spanAround(xc, filamentSigma, nx);
        for (int z = zs.begin; z < zs.end; ++z)
            for (int x = xs.begin; x < xs.end; ++x) {
                const double dx = x - xc;
                const double dz = z - filament.z;
                volume.at(x, y, z) += static_cast<float>(density * gaussian(dx * dx + dz * dz, filamentSigma));
            }
    }
}

// Uses a profile in Z only, centred on the sheet's height at each column (x, y).
void addMembrane(const Membrane& membrane, double density, Volume& volume) {
    const auto& [nx, ny, nz] = volume.size();
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const double zc = membrane.zAt(x, y);
            const Span zs = spanAround(zc, membraneSigma, nz);
            for (int z = zs.begin; z < zs.end; ++z) {
                const double dz = z - zc;
                volume.at(x, y, z) += static_cast<float>(density * gaussian(dz * dz, membraneSigma));
            }
        }
}

}  // namespace

// The product is formed in size_t, so extents whose product exceeds int do not overflow. The
// vector starts zeroed.
Volume::Volume(const std::array<int, 3>& size)
    : size_(size), values_(static_cast<std::size_t>(size[0]) * size[1] * size[2]) {}

Volume renderVolume(const Options& options, const Scene& scene, Random& noise) {
    Volume volume(options.size);
    addNoise(options, noise, volume);
    for (const Filament& filament : scene.filaments) addFilament(filament, options.filamentDensity, volume);
    for (const Membrane& membrane : scene.membranes) addMembrane(membrane, options.membraneDensity, volume);
    return volume;
}

}  // namespace phantom
