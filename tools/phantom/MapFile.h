#pragma once

#include <array>
#include <string>

#include "tools/phantom/Options.h"
#include "tools/phantom/Volume.h"

namespace phantom {

// The header words that place the map in space, as a reader of the file sees them.
struct MapGeometry {
    std::array<int, 3> size;
    std::array<int, 3> start;
    std::array<int, 3> sampling;
    std::array<float, 3> cellLength;  // sampling times voxel size
    std::array<float, 3> origin;
    int extendedHeader;  // bytes, written between the header and the voxels

    static MapGeometry fromOptions(const Options& options);

    // (index + start) * (cell length / sampling) + origin, in double and rounded to float: the
    // coordinate a reader of the map gives the voxel index on that axis.
    float coordinate(int axis, int index) const;
};

// Writes an MRC2014 map of 32-bit floats (mode 2) with exact header statistics; false on a write error.
bool writeMap(const std::string& path, const MapGeometry& geometry, const Volume& volume);

}  // namespace phantom
