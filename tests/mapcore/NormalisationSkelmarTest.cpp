#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"

namespace {

void expectPathArraysCleared(MRC& map) {
    for (std::int64_t i = 0; i < map.pathDensity.size(); ++i) {
        ASSERT_EQ(map.pathDensity.data()[i], -100000.0f);
        ASSERT_EQ(map.path.data()[i], -10);
    }
}

TEST(SkelmarNormalisation, ShiftsEveryVoxelByANegativeMinimumSilently) {
    TempDir dir;
    MRC map;
    TestMapHeader header;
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
    map.pathDensity(1, 1, 1) = 5;
    map.path(2, 2, 2) = 7;
    map.normalizeDensity();
    for (int x = 0; x < 4; ++x) EXPECT_EQ(map.cube(x, 3, 3), static_cast<float>(x));
    expectPathArraysCleared(map);
}

}  // namespace
