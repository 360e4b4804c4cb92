#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <istream>
#include <ostream>

#include "mapcore/LargeBlock.h"
#include "mapcore/VoxelArray.h"

// Map files and the header statistics run over the voxels in file order (z outermost, then y, x
// fastest), while the cube keeps z fastest. These helpers move a block of whole sections at a time
// through one buffer, allocated once per call and never zero-filled; with 16 sections a block fills
// one 64-byte cache line of every cube row it reaches.
namespace file_order {

constexpr int maximumSectionsPerBlock = 16;

inline int sectionsPerBlock(int nz) { return std::min(nz, maximumSectionsPerBlock); }

inline std::int64_t sectionSize(const VoxelArray<float>& cube) {
    return static_cast<std::int64_t>(cube.nx()) * cube.ny();
}

// A buffer for one block of sections of the cube in file order.
inline LargeArray<float> blockBuffer(const VoxelArray<float>& cube) {
    return allocateLargeArray<float>(static_cast<std::size_t>(sectionSize(cube) * sectionsPerBlock(cube.nz())),
                                     "the buffer of map sections");
}

// Copies sections [z0, z0 + count) of the cube into buffer in file order; count is at most
// maximumSectionsPerBlock.
void gatherSections(const VoxelArray<float>& cube, int z0, int count, float* buffer);

// Copies buffer, sections [z0, z0 + count) in file order, into the cube; count is at most
// maximumSectionsPerBlock.
void scatterSections(const float* buffer, int z0, int count, VoxelArray<float>& cube);

// Calls visit(values, count) for each block of sections in turn, values in file order, gathered in buffer
// (a blockBuffer of the cube): together the calls see every voxel once, in file order.
template <typename VisitBlock>
void visitSectionBlocks(const VoxelArray<float>& cube, float* buffer, VisitBlock visit) {
    const int block = sectionsPerBlock(cube.nz());
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        const int count = std::min(block, cube.nz() - z0);
        gatherSections(cube, z0, count, buffer);
        visit(static_cast<const float*>(buffer), static_cast<std::size_t>(sectionSize(cube) * count));
    }
}

// The same through a buffer of its own.
template <typename VisitBlock>
void visitSectionBlocks(const VoxelArray<float>& cube, VisitBlock visit) {
    const LargeArray<float> buffer = blockBuffer(cube);
    visitSectionBlocks(cube, buffer.get(), visit);
}

// Calls visit(value) for every voxel in file order.
template <typename Visit>
void visitVoxels(const VoxelArray<float>& cube, Visit visit) {
    visitSectionBlocks(cube, [&visit](const float* values, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) visit(values[i]);
    });
}

// Writes the voxels to out in file order through buffer, a blockBuffer of the cube, so that writing a file
// needs no memory of its own.
void writeVoxels(std::ostream& out, const VoxelArray<float>& cube, float* buffer);

// Fills the cube from the voxels of in, file order. Returns false, the cube incomplete, when a block
// cannot be read whole.
bool readVoxels(std::istream& in, VoxelArray<float>& cube);

}  // namespace file_order
