#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "mapcore/TiledVoxelArray.h"
#include "tests/support/PathArrays.h"

namespace {

// The same cells in a plain array: what every read of the tiled array must agree with.
struct PlainCells {
    int nx, ny, nz;
    std::vector<float> cells;

    float& at(int x, int y, int z) { return cells[(static_cast<std::size_t>(x) * ny + y) * nz + z]; }
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

struct Extents {
    int nx, ny, nz;
};

class TiledVoxelArrayTest : public ::testing::TestWithParam<Extents> {};

// Random writes, box fills (with the background and with other values, boxes ending inside tiles
// and at the edges of the array) and whole fills, each followed by a comparison of every cell.
TEST_P(TiledVoxelArrayTest, ReadsLikeAPlainArrayUnderRandomWritesAndFills) {
    const Extents e = GetParam();
    std::mt19937 random(1234);
    const float background = -100000.0f;
    TiledVoxelArray<float> tiled;
    tiled.allocate(e.nx, e.ny, e.nz, background);
    PlainCells plain{e.nx, e.ny, e.nz,
                     std::vector<float>(static_cast<std::size_t>(e.nx) * e.ny * e.nz, background)};
    float currentBackground = background;
    auto value = [&] {
        switch (random() % 4) {
            case 0: return currentBackground;
            case 1: return -0.0f;  // equal to 0 but not the same bits
            default: return static_cast<float>(random() % 50);
        }
    };
    auto span = [&](int extent, int& first, int& last) {
        first = static_cast<int>(random() % extent);
        last = random() % 3 == 0 ? extent - 1 : first + static_cast<int>(random() % (extent - first));
        if (random() % 4 == 0) first = 0;
    };
    for (int round = 0; round < 400; ++round) {
        const int kind = static_cast<int>(random() % 10);
        if (kind < 6) {
            const int x = static_cast<int>(random() % e.nx), y = static_cast<int>(random() % e.ny),
                      z = static_cast<int>(random() % e.nz);
            const float v = value();
            tiled.set(x, y, z, v);
            plain.at(x, y, z) = v;
        } else if (kind < 9) {
            int x0, x1, y0, y1, z0, z1;
            span(e.nx, x0, x1);
            span(e.ny, y0, y1);
            span(e.nz, z0, z1);
            const float v = random() % 3 == 0 ? value() : currentBackground;
            tiled.fillBox(x0, x1, y0, y1, z0, z1, v);
            for (int x = x0; x <= x1; ++x)
                for (int y = y0; y <= y1; ++y)
                    for (int z = z0; z <= z1; ++z) plain.at(x, y, z) = v;
        } else {
            currentBackground = std::vector<float>{background, 7.5f, 0.0f}[random() % 3];
            tiled.fill(currentBackground);
            std::fill(plain.cells.begin(), plain.cells.end(), currentBackground);
        }
        ASSERT_TRUE(sameBits(allCells(tiled), plain.cells)) << "round " << round << " kind " << kind;
        for (int y = 0; y < e.ny; ++y) {
            const float* row = tiled.tileRow(0, y, 0);
            for (int x = 0; x < std::min(e.nx, TiledVoxelArray<float>::tileWidth); ++x)
                ASSERT_EQ(std::memcmp(&row[x], &plain.at(x, y, 0), sizeof(float)), 0) << round << " " << x << " " << y;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Extents, TiledVoxelArrayTest,
                         ::testing::Values(Extents{37, 130, 3}, Extents{16, 16, 2}, Extents{1, 40, 1},
                                           Extents{50, 17, 4}));

TEST(TiledVoxelArray, StoresOnlyTilesWrittenWithAnotherValueThanTheBackground) {
    TiledVoxelArray<int> cells;
    cells.allocate(100, 200, 50, -10);
    EXPECT_EQ(cells.storedTiles(), 0u);
    cells.set(3, 4, 5, -10);
    cells.fillBox(0, 99, 0, 199, 0, 49, -10);
    EXPECT_EQ(cells.storedTiles(), 0u) << "writing the background stores nothing";
    cells.set(3, 4, 5, 1);
    cells.set(15, 15, 5, 2);
    cells.set(16, 4, 5, 3);
    cells.set(3, 4, 6, 4);
    EXPECT_EQ(cells.storedTiles(), 3u);
    cells.fillBox(0, 14, 0, 15, 5, 5, -10);
    EXPECT_EQ(cells.storedTiles(), 3u) << "a box that misses a cell of the tile keeps it";
    EXPECT_EQ(cells(15, 15, 5), 2);
    cells.fillBox(0, 15, 0, 15, 5, 5, -10);
    EXPECT_EQ(cells.storedTiles(), 2u);
    cells.fill(-10);
    EXPECT_EQ(cells.storedTiles(), 0u);
    EXPECT_EQ(cells.tileCapacity() % 64, 0u);
    const std::size_t capacity = cells.tileCapacity();
    cells.set(99, 199, 49, 5);
    EXPECT_EQ(cells.tileCapacity(), capacity) << "released tiles are reused";
    cells.fillBox(96, 99, 192, 199, 49, 49, -10);
    EXPECT_EQ(cells.storedTiles(), 0u) << "a box over the cells of an edge tile inside the array covers it";
}

}  // namespace
