#pragma once

#include <array>
#include <string>
#include <vector>

#include "tools/phantom/MapFile.h"
#include "tools/phantom/Scene.h"

namespace phantom {

using VoxelIndex = std::array<int, 3>;

// One voxel per filament at the row: the voxel nearest to the filament's centre.
std::vector<VoxelIndex> filamentSeeds(const Scene& scene, const MapGeometry& geometry, int row);

// Voxels every few columns along the curve in which the row's section cuts the membrane.
std::vector<VoxelIndex> membranePoints(const Membrane& membrane, const MapGeometry& geometry, int row);

// Writes <marker_set name="setName"> with one red marker of radius 1 per voxel, in map coordinates;
// false when the file cannot be written.
bool writeMarkers(const std::string& path, const std::string& setName, const std::vector<VoxelIndex>& voxels,
                  const MapGeometry& geometry);

}  // namespace phantom
