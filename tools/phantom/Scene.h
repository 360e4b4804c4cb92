#pragma once

#include <array>
#include <vector>

#include "tools/phantom/Options.h"
#include "tools/phantom/Random.h"

namespace phantom {

// A sinusoid a * sin(2 pi t / period + phase): the slow wobble of filaments and the bend of membranes.
struct Wave {
    double amplitude = 0;
    double period = 1;
    double phase = 0;
    double at(double t) const;
};

// A thin filament in the plane z = const, running along Y with x(y) = x0 + bundle wave + own wave.
struct Filament {
    double x0 = 0;
    int z = 0;
    Wave bundle;  // shared by the filaments of one plane, so neighbours keep their distance
    Wave own;
    double xAt(double y) const { return x0 + bundle.at(y) + own.at(y); }
};

// A membrane sheet z = z0 + f(x) + g(y): every X-Z section cuts it along the curve z(x).
struct Membrane {
    double z0 = 0;
    Wave alongX;
    Wave alongY;
    double zAt(double x, double y) const { return z0 + alongX.at(x) + alongY.at(y); }
};

struct Scene {
    std::vector<Filament> filaments;  // plane by plane in increasing Z, each plane in increasing X
    std::vector<Membrane> membranes;  // in increasing Z
};

// Profile widths (Gaussian sigma, voxels) of the structures.
inline constexpr double filamentSigma = 1.0;
inline constexpr double membraneSigma = 1.2;
// Distance of filament planes along Z, voxels.
inline constexpr int filamentPlaneGap = 16;
// Distance of membrane points along X in the cluster file, voxels.
inline constexpr int clusterPointSpacing = 8;

// Lays out filament planes and membrane sheets for the map size; with both kinds, filaments take the
// lower part of Z and membranes the upper part.
Scene buildScene(const Options& options, Random& random);

}  // namespace phantom
