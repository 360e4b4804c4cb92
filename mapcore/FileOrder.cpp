#include "mapcore/FileOrder.h"

namespace file_order {

namespace {

// The block is reordered in tiles of 16 columns by up to 16 sections of one row y, held in a small
// array: the cube side moves each row's piece and the file side each section's run along X as whole
// 64-byte cache lines.
constexpr int columnsPerTile = 16;

struct Tile {
    float cells[columnsPerTile][maximumSectionsPerBlock];  // [x - x0][k]
};

// Calls move(x0, columns, y) for every tile of the cube's rows.
template <typename Move>
void forEachTile(int nx, int ny, Move move) {
    for (int x0 = 0; x0 < nx; x0 += columnsPerTile) {
        const int columns = std::min(columnsPerTile, nx - x0);
        for (int y = 0; y < ny; ++y) move(x0, columns, y);
    }
}

}  // namespace

void gatherSections(const VoxelArray<float>& cube, int z0, int count, float* buffer) {
    const std::int64_t stride = sectionSize(cube);
    forEachTile(cube.nx(), cube.ny(), [&](int x0, int columns, int y) {
        Tile tile;
        for (int c = 0; c < columns; ++c) std::copy_n(cube.row(x0 + c, y) + z0, count, tile.cells[c]);
        float* run = buffer + static_cast<std::int64_t>(y) * cube.nx() + x0;
        for (int k = 0; k < count; ++k, run += stride)
            for (int c = 0; c < columns; ++c) run[c] = tile.cells[c][k];
    });
}

void scatterSections(const float* buffer, int z0, int count, VoxelArray<float>& cube) {
    const std::int64_t stride = sectionSize(cube);
    forEachTile(cube.nx(), cube.ny(), [&](int x0, int columns, int y) {
        Tile tile;
        const float* run = buffer + static_cast<std::int64_t>(y) * cube.nx() + x0;
        for (int k = 0; k < count; ++k, run += stride)
            for (int c = 0; c < columns; ++c) tile.cells[c][k] = run[c];
        for (int c = 0; c < columns; ++c) std::copy_n(tile.cells[c], count, cube.row(x0 + c, y) + z0);
    });
}

void writeVoxels(std::ostream& out, const VoxelArray<float>& cube, float* buffer) {
    visitSectionBlocks(cube, buffer, [&out](const float* values, std::size_t count) {
        out.write(reinterpret_cast<const char*>(values), static_cast<std::streamsize>(count * sizeof(float)));
    });
}

bool readVoxels(std::istream& in, VoxelArray<float>& cube) {
    const LargeArray<float> buffer = blockBuffer(cube);
    const int block = sectionsPerBlock(cube.nz());
    for (int z0 = 0; z0 < cube.nz(); z0 += block) {
        const int count = std::min(block, cube.nz() - z0);
        const std::streamsize bytes = static_cast<std::streamsize>(sectionSize(cube) * count * sizeof(float));
        in.read(reinterpret_cast<char*>(buffer.get()), bytes);
        if (in.gcount() != bytes) return false;
        scatterSections(buffer.get(), z0, count, cube);
    }
    return true;
}

}  // namespace file_order
