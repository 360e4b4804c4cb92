/*
 * Turns the scene's structures into voxel indices on one Y row and writes them as an XML marker
 * set. filamentSeeds gives one index per filament and membranePoints samples one membrane's curve
 * every clusterPointSpacing columns. writeMarkers then converts each index into map coordinates
 * through MapGeometry::coordinate, so the markers line up with the map that writeMap produces from
 * the same geometry.
 */
#include "tools/phantom/Markers.h"

#include <algorithm>
#include <cmath>
#include <fstream>

namespace phantom {
namespace {

// Rounds to the nearest voxel and clamps into [0, extent - 1], so a centre just past an edge still
// gives a valid index: -0.6 rounds to -1 and clamps to 0.
int nearestIndex(double position, int extent) {
    return std::clamp(static_cast<int>(std::lround(position)), 0, extent - 1);
}

}  // namespace

std::vector<VoxelIndex> filamentSeeds(const Scene& scene, const MapGeometry& geometry, int row) {
    std::vector<VoxelIndex> seeds;
    for (const Filament& filament : scene.filaments)
        seeds.push_back({nearestIndex(filament.xAt(row), geometry.size[0]), row, filament.z});
    return seeds;
}

std::vector<VoxelIndex> membranePoints(const Membrane& membrane, const MapGeometry& geometry, int row) {
    std::vector<VoxelIndex> points;
    const int nx = geometry.size[0];
    // Starts half a spacing in, so with spacing 8 and nx 128 the columns are 4, 12, …, 124, which
    // makes 16 points.
    for (int x = clusterPointSpacing / 2; x < nx; x += clusterPointSpacing)
        points.push_back({x, row, nearestIndex(membrane.zAt(x, row), geometry.size[2])});
    return points;
}

bool writeMarkers(const std::string& path, const std::string& setName, const std::vector<VoxelIndex>& voxels,
                  const MapGeometry& geometry) {
    std::ofstream out(path, std::ios::trunc);
    if (!out) return false;
    out << "<marker_set name=\"" << setName << "\">\n";
    // Marker ids are positions in the vector, counting from 0.
    for (std::size_t id = 0; id < voxels.size(); ++id) {
        const VoxelIndex& v = voxels[id];
        out << "<marker id=\"" << id << "\" x=\"" << geometry.coordinate(0, v[0]) << "\" y=\""
            << geometry.coordinate(1, v[1]) << "\" z=\"" << geometry.coordinate(2, v[2])
            << "\" r=\"1\" g=\"0\" b=\"0\" radius=\"1\"/>\n";
    }
    out << "</marker_set>\n";
    // Closing flushes the buffer, so the stream state checked afterwards also covers errors raised
    // by that final write.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace phantom
