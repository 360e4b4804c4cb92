/*
 * Checks that this normalizeDensity shifts every voxel by a negative minimum and prints nothing.
 * It also checks that each call resets every pathDensity cell to -100000 and every path cell to
 * -10, whether or not any density changed.
 */
#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"
#include "tests/support/PathArrays.h"

namespace {

void expectPathArraysCleared(MRC& map) {
    for (const float density : allCells(map.pathDensity)) ASSERT_EQ(density, -100000.0f);
    for (const int parent : allCells(map.path)) ASSERT_EQ(parent, -10);
}

TEST(SkelmarNormalisation, ShiftsEveryVoxelByANegativeMinimumSilently) {
    TempDir dir;
    MRC map;
    TestMapHeader header;
    // On the default 4x4x4 map the minimum is -5, at the origin, so every voxel rises by 5 to
    // x+y+z.
    loadTestMap(map, dir, header, [](int x, int y, int z) { return static_cast<float>(x + y + z - 5); });
    EXPECT_EQ(captureStdout([&] { map.normalizeDensity(); }), "");
    for (int x = 0; x < 4; ++x)
        for (int y = 0; y < 4; ++y)
            for (int z = 0; z < 4; ++z) EXPECT_EQ(map.cube(x, y, z), static_cast<float>(x + y + z));
    expectPathArraysCleared(map);
}

TEST(SkelmarNormalisation, ANonNegativeMapKeepsItsDensitiesButClearsThePathArrays) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, TestMapHeader{}, [](int x, int, int) { return static_cast<float>(x); });
    map.normalizeDensity();
    // Marks one cell in each path array between the two calls, to show that the second call clears
    // them even though no density moves.
    map.pathDensity.set(1, 1, 1, 5);
    map.path.set(2, 2, 2, 7);
    map.normalizeDensity();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(map.cube(x, 3, 3), static_cast<float>(x));
    expectPathArraysCleared(map);
}

}  // namespace
