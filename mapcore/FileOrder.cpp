#include "mapcore/FileOrder.h"

namespace file_order {

namespace {

// Cube rows handled together: their 16-float pieces and the file's 16-float runs along X are whole
// cache lines, so both sides of the reorder stream full lines.
constexpr int columnsPerTile = 16;

// Calls move(at, x, y) for every row (x, y) of the cube, tile by tile of columns; at is the position of
// voxel (x, y) within a section in file order.
template <typename Move>
void forEachRowInTiles(int nx, int ny, Move move) {
    for (int x0 = 0; x0 < nx; x0 += columnsPerTile) {
        const int x1 = std::min(nx, x0 + columnsPerTile);
        for (int y = 0; y < ny; ++y)
            for (int x = x0; x < x1; ++x) move(static_cast<std::int64_t>(y) * nx + x, x, y);
    }
}

}  // namespace

void gatherSections(const VoxelArray<float>& cube, int z0, int count, float* buffer) {
    const std::int64_t stride = sectionSize(cube);
    forEachRowInTiles(cube.nx(), cube.ny(), [&](std::int64_t at, int x, int y) {
        const float* row = cube.row(x, y) + z0;
        for (int k = 0; k < count; ++k) buffer[k * stride + at] = row[k];
    });
}

void scatterSections(const float* buffer, int z0, int count, VoxelArray<float>& cube) {
    const std::int64_t stride = sectionSize(cube);
    forEachRowInTiles(cube.nx(), cube.ny(), [&](std::int64_t at, int x, int y) {
        float* row = cube.row(x, y) + z0;
        for (int k = 0; k < count; ++k) row[k] = buffer[k * stride + at];
    });
}

void writeVoxels(std::ostream& out, const VoxelArray<float>& cube) {
    visitSectionBlocks(cube, [&out](const float* values, std::size_t count) {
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
