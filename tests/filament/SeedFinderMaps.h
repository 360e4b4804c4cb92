#pragma once

#include <bit>
#include <cstdint>
#include <string>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

// Writes a map of nx by ny by nz voxels (voxel size 1, origin 0) into dir and reads it into map;
// returns what the reading printed.
inline std::string readSeedFinderMap(MRC& map, const TempDir& dir, int nx, int ny, int nz,
                                     const DensityFunction& density) {
    TestMapHeader header;
    header.nx = nx;
    header.ny = ny;
    header.nz = nz;
    const std::string path = dir.file("map.mrc");
    writeTestMap(path, header, density);
    return captureStdout([&] { map.readMRCFile(path); });
}

// The response of one voxel as the plain loop computes it: rows outer, columns inner, taps outside the
// map skipped.
inline float plainResponse(const VoxelArray<float>& cube, int section, const FilterTemplate& filter, int x, int z) {
    const int rows = static_cast<int>(filter.size());
    const int columns = static_cast<int>(filter.front().size());
    float sum = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c) {
            const int xx = x + c - columns / 2;
            const int zz = z + r - rows / 2;
            if (xx >= 0 && xx < cube.nx() && zz >= 0 && zz < cube.nz()) sum += filter[r][c] * cube(xx, section, zz);
        }
    return sum;
}

inline std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// The seven-peak template.
inline FilterTemplate sevenPeakTemplate() {
    MRC map;
    std::vector<FilterTemplate> templates;
    map.generateSevenPeaksGaussianMatrix(templates);
    return templates.front();
}
