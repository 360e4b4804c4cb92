#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>
#include <vector>

#include "mapcore/TiledRow.h"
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

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof(float)) == 0; }

// Every cell of section z as a row reader sees it, rows -1..ny and columns -16..nx + 15: inside the
// array the plain cells, outside the background.
::testing::AssertionResult rowReadersAgree(const TiledVoxelArray<float>& tiled, PlainCells& plain, int z,
                                           float background) {
    for (int y = -1; y <= plain.ny; ++y) {
        TiledRowReader<float> row(tiled, y, z);
        for (int x = -16; x < plain.nx + 16; ++x) {
            const bool inside = x >= 0 && x < plain.nx && y >= 0 && y < plain.ny;
            const float expected = inside ? plain.at(x, y, z) : background;
            if (!sameBits(row[x], expected))
                return ::testing::AssertionFailure() << "row reader at " << x << " " << y << " " << z;
        }
    }
    return ::testing::AssertionSuccess();
}

// Random writes (cell by cell and through a row writer that also reaches beyond the array), box fills
// (with the background and with other values, boxes ending inside tiles and at the edges of the array)
// and whole fills, each followed by a comparison of every cell and of the row readers of a section.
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
    auto below = [&](int extent) { return static_cast<int>(random() % extent); };
    for (int round = 0; round < 400; ++round) {
        const int kind = below(12);
        if (kind < 5) {
            const int x = below(e.nx), y = below(e.ny), z = below(e.nz);
            const float v = value();
            tiled.set(x, y, z, v);
            plain.at(x, y, z) = v;
        } else if (kind < 7) {
            const int y = below(e.ny + 2) - 1, z = below(e.nz);
            TiledRowWriter<float> row(tiled, y, z);
            for (int x = below(e.nx + 16) - 16, last = x + below(40); x <= last; ++x) {
                const float v = value();
                row[x] = v;
                if (x >= 0 && x < e.nx && y >= 0 && y < e.ny) plain.at(x, y, z) = v;
            }
        } else if (kind < 10) {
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
        ASSERT_TRUE(rowReadersAgree(tiled, plain, below(e.nz), currentBackground)) << "round " << round;
    }
}

INSTANTIATE_TEST_SUITE_P(Extents, TiledVoxelArrayTest,
                         ::testing::Values(Extents{37, 130, 3}, Extents{16, 16, 2}, Extents{1, 40, 1},
                                           Extents{50, 17, 4}, Extents{32, 20, 2}));

// A writer and then a reader sweep the columns -16..nx + 15 (the last tile's spare columns and the
// tile beyond it included) of rows inside and outside the array, and visit the columns at the int
// limits: outside the array every read gives the background and every write is dropped.
TEST(TiledRow, ColumnsAndRowsOutsideTheArrayReadTheBackgroundAndDropWrites) {
    constexpr int ny = 20, nz = 2;
    for (const int nx : {37, 32}) {
        TiledVoxelArray<int> cells;
        cells.allocate(nx, ny, nz, -10);
        // Stored tiles in the tested rows and in the tile row after row 0, where a column beyond the last
        // tile would land if its tile number ran on into the next tile row.
        cells.set(0, 0, 0, 1);
        cells.set(0, 16, 0, 3);
        cells.set(nx - 1, 19, 1, 2);
        const std::vector<int> before = allCells(cells);
        const auto cellBefore = [&](int x, int y, int z) { return before[(static_cast<std::size_t>(x) * ny + y) * nz + z]; };
        struct Row {
            int y, z;
        };
        for (const Row row : {Row{0, 0}, Row{19, 1}, Row{-1, 0}, Row{ny, 1}, Row{0, -1}, Row{19, nz}}) {
            const bool rowInside = row.y >= 0 && row.y < ny && row.z >= 0 && row.z < nz;
            const auto inside = [&](int x) { return rowInside && x >= 0 && x < nx; };
            const auto expectedAt = [&](int x) { return inside(x) ? cellBefore(x, row.y, row.z) : -10; };
            std::vector<int> columns = {INT_MIN, INT_MAX};
            for (int x = -16; x < nx + 16; ++x) columns.push_back(x);
            TiledRowWriter<int> writer(cells, row.y, row.z);
            for (const int x : columns) {
                if (!inside(x)) writer[x] = 7;
                EXPECT_EQ(writer[x], expectedAt(x)) << nx << " " << x << " " << row.y << " " << row.z;
            }
            TiledRowReader<int> reader(cells, row.y, row.z);
            for (const int x : columns)
                EXPECT_EQ(reader[x], expectedAt(x)) << nx << " " << x << " " << row.y << " " << row.z;
        }
        EXPECT_EQ(allCells(cells), before);
    }
}

// Tile counts along an axis, up to the largest extent an int holds.
TEST(TiledVoxelArray, CountsTilesAlongAnyExtent) {
    struct Case {
        int extent;
        int tiles;
    };
    for (const Case c : {Case{0, 0}, Case{1, 1}, Case{16, 1}, Case{17, 2}, Case{INT_MAX - 15, (1 << 27) - 1},
                         Case{INT_MAX - 14, 1 << 27}, Case{INT_MAX, 1 << 27}})
        EXPECT_EQ(TiledVoxelArray<int>::tilesAlong(c.extent), c.tiles) << c.extent;
}

// The array's memory, seen as the tiles it can hold without growing (one block of 64 at a time): only a
// tile written with a value other than the background takes a slot, and a tile gives its slot back
// when a fill or a box of the background covers all of its cells inside the array.
class TiledStorage : public ::testing::Test {
protected:
    void SetUp() override { cells.allocate(100, 200, 50, -10); }

    // Stores one more tile of the sections from 1 on, each tile new: 7 x 13 tiles a section.
    void storeNewTiles(int count) {
        for (int i = 0; i < count; ++i, ++stored) cells.set(stored % 7 * 16, stored / 7 % 13 * 16, 1 + stored / 91, 3);
    }

    TiledVoxelArray<int> cells;
    int stored = 0;
};

TEST_F(TiledStorage, WritingTheBackgroundStoresNothing) {
    cells.set(3, 4, 5, -10);
    cells.fillBox(0, 99, 0, 199, 0, 49, -10);
    TiledRowReader<int> row(cells, 4, 5);
    EXPECT_EQ(row[3], -10);
    EXPECT_EQ(cells.tileCapacity(), 0u);
}

TEST_F(TiledStorage, TilesCoveredWholeByABackgroundBoxOrFillAreReused) {
    cells.set(3, 4, 0, 1);    // tile (0, 0) of section 0
    cells.set(15, 15, 0, 2);  // the same tile
    cells.set(16, 15, 0, 4);  // tile (1, 0) of section 0
    cells.set(99, 199, 49, 5);  // the edge tile (6, 12) of section 49, with 4 columns and 8 rows inside
    storeNewTiles(61);
    EXPECT_EQ(cells.tileCapacity(), 64u);

    cells.fillBox(0, 14, 0, 15, 0, 0, -10);   // all but column 15 of tile (0, 0)
    cells.fillBox(16, 31, 0, 14, 0, 0, -10);  // all but row 15 of tile (1, 0)
    EXPECT_EQ(cells(3, 4, 0), -10);
    EXPECT_EQ(cells(15, 15, 0), 2);
    EXPECT_EQ(cells(16, 15, 0), 4);
    storeNewTiles(1);
    EXPECT_EQ(cells.tileCapacity(), 128u) << "a box that misses a column or a row of the tile keeps it";

    storeNewTiles(63);
    cells.fillBox(0, 15, 0, 15, 0, 0, -10);
    EXPECT_EQ(cells(15, 15, 0), -10);
    storeNewTiles(1);
    EXPECT_EQ(cells.tileCapacity(), 128u) << "a box over the whole tile releases it";

    cells.fillBox(96, 99, 192, 199, 49, 49, -10);
    storeNewTiles(1);
    EXPECT_EQ(cells.tileCapacity(), 128u) << "a box over the cells of an edge tile inside the array covers it";

    cells.fill(-10);
    storeNewTiles(128);
    EXPECT_EQ(cells.tileCapacity(), 128u) << "a whole fill releases every tile";
    EXPECT_EQ(cells(99, 199, 49), -10);
}

}  // namespace
