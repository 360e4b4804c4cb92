// The map writer of each program family, where the file cannot be written.
#include <gtest/gtest.h>

#include "tests/mapcore/MapFixture.h"

namespace {

float rampDensity(int x, int y, int z) { return static_cast<float>(x + 10 * y + 100 * z); }

TEST(MapWriterDeathTest, AFileThatCanNotBeWrittenEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, TestMapHeader{}, rampDensity);
    const std::string path = fullDeviceLink(dir, "full.mrc");
    EXPECT_FAILS_WITH(map.writeDataInMRCFormat(path), "Can not write output file .*full.mrc\n$");
}

}  // namespace
