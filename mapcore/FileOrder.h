#pragma once

#include <algorithm>
#include <cstdint>
#include <istream>
#include <ostream>
#include <vector>

#include "mapcore/VoxelArray.h"

// Map files and the header statistics run over the voxels in file order (z outermost, then y, x
// fastest), while the cube keeps z fastest. These helpers move a block of whole sections at a time
// through a small buffer, so every cache line of the cube is touched once per block.
namespace file_order {

inline int sectionsPerBlock(int nz) { return std::min(nz, 16); }

// Copies sections [z0, z0 + count) of the cube into buffer in file order.
inline void gatherSections(const VoxelArray<float>& cube, int z0, int count, std::vector<float>& buffer) {
    const int nx = cube.nx(), ny = cube.ny();
    const std::int64_t sectionSize = static_cast<std::int64_t>(nx) * ny;
    buffer.resize(static_cast<std::size_t>(sectionSize * count));
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            const float* row = cube.row(x, y) + z0;
            for (int k = 0; k < count; ++k) buffer[static_cast<std::size_t>(k * sectionSize + static_cast<std::int64_t>(y) * nx + x)] = row[k];
        }
}

// Copies buffer, sections [z0, z0 + count) in file order, into the cube.
inline void scatterSections(const std::vector<float>& buffer, int z0, int count, VoxelArray<float>& cube) {
    const int nx = cube.nx(), ny = cube.ny();
    const std::int64_t sectionSize = static_cast<std::int64_t>(nx) * ny;
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x) {
            float* row = cube.row(x, y) + z0;
            for (int k = 0; k < count; ++k) row[k] = buffer[static_cast<std::size_t>(k * sectionSize + static_cast<std::int64_t>(y) * nx + x)];
        }
}

// Calls visit(value) for every voxel in file order.
template <typename Visit>
void visitVoxels(const VoxelArray<float>& cube, Visit visit) {
    std::vector<float> buffer;
    const int block = sectionsPerBlock(cube.nz());
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        const int count = std::min(block, cube.nz() - z0);
        gatherSections(cube, z0, count, buffer);
        for (float value : buffer) visit(value);
    }
}

inline void writeVoxels(std::ostream& out, const VoxelArray<float>& cube) {
    std::vector<float> buffer;
    const int block = sectionsPerBlock(cube.nz());
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        const int count = std::min(block, cube.nz() - z0);
        gatherSections(cube, z0, count, buffer);
        out.write(reinterpret_cast<const char*>(buffer.data()),
                  static_cast<std::streamsize>(buffer.size() * sizeof(float)));
    }
}

inline void readVoxels(std::istream& in, VoxelArray<float>& cube) {
    std::vector<float> buffer;
    const int block = sectionsPerBlock(cube.nz());
    const std::int64_t sectionSize = static_cast<std::int64_t>(cube.nx()) * cube.ny();
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        const int count = std::min(block, cube.nz() - z0);
        buffer.resize(static_cast<std::size_t>(sectionSize * count));
        in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(buffer.size() * sizeof(float)));
        scatterSections(buffer, z0, count, cube);
    }
}

}  // namespace file_order
