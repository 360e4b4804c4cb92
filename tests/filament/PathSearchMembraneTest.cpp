/*
 * Checks the membrane-named path search calls on a 10 by 60 by 5 map whose density in each section
 * is 2 to the power of its section index. The tests cover a band clear that marks no source, a z
 * average over the in-map sections, and one 21-row step steered by the membraneDirection setting.
 * A last test covers the failure when that setting holds the value 0.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"
#include "tests/filament/TracerMap.h"

namespace {

class MembranePathSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Sections hold 1, 2, 4, 8 and 16, so each z average is a known fraction.
        loadTracerMap(map, unitMapHeader(nx, ny, nz), [](int, int, int z) { return static_cast<float>(1 << z); });
    }
    static constexpr int nx = 10, ny = 60, nz = 5;
    MRC map;
};

TEST_F(MembranePathSearchTest, BandClearUnderTheMembraneNameClearsWithoutMarking) {
    map.pathDensity.fill(7.5f);
    map.path.fill(77);
    // Half width 2 around column 1, cut at the left edge, covers columns 0 to 3 and sections 0 and
    // 1 in every row. Unlike setInitialDensity, no cell is marked as the source.
    map.setInitialPathDensity(Index(1, 30, 0), 2);
    for (int x = 0; x < nx; ++x)
        for (int y = 0; y < ny; ++y)
            for (int z = 0; z < nz; ++z) {
                const bool inBand = x <= 3 && z <= 1;
                ASSERT_EQ(map.pathDensity(x, y, z), inBand ? static_cast<float>(VOEXL_PATH_DENSITY) : 7.5f);
                ASSERT_EQ(map.path(x, y, z), inBand ? VOXEL_PARENT : 77);
            }
}

TEST_F(MembranePathSearchTest, ZAverageUnderTheMembraneNameTakesTheSectionsInsideTheMap) {
    float average = 0;
    // Section 0 averages sections 0 to 2, (1 + 2 + 4) / 3, and section 2 averages all five, 31 /
    // 5.
    map.averageDensityOnMultipleZPlane(Index(4, 4, 0), average);
    EXPECT_EQ(average, 7.0f / 3);
    map.averageDensityOnMultipleZPlane(Index(4, 4, 2), average);
    EXPECT_EQ(average, 31.0f / 5);
}

TEST_F(MembranePathSearchTest, StepFollowsTheMembraneDirection) {
    struct Case {
        MembraneDirection direction;
        int targetRow;
    };
    const float weight = 31.0f / 5;
    float sum = 0;
    // Adding 21 times, rather than multiplying by 21, reproduces the float rounding of a running
    // sum, which the test expects exactly.
    for (int row = 0; row < 21; ++row) sum = weight + sum;
    for (const Case& c : {Case{Ascending, 51}, Case{Descending, 9}}) {
        ScopedSetting<MembraneDirection> direction(membraneDirection, c.direction);
        // Half width 60 clears every column of sections 1 to 3 before each direction's run, so the
        // second run starts from cleared cells.
        map.setInitialPathDensity(Index(5, 30, 2), 60);
        map.pathDensity.set(5, 30, 2, SOURCE_VOXEL_PATH_DENSITY);
        Index next(0, 0, 0);
        float mean = 0;
        // A step of 21 from row 30 lands on row 51 going up and row 9 going down. xShift 30 spans
        // all ten columns.
        map.findNextReferenceVoxel(Index(5, 30, 2), next, 21, 30, mean);
        EXPECT_EQ(next.xIndex, 0);  // every column ties; the first wins
        EXPECT_EQ(next.yIndex, c.targetRow);
        EXPECT_EQ(mean, sum / 21);
    }
}

TEST_F(MembranePathSearchTest, StepWithoutADirectionFails) {
    ScopedSetting<MembraneDirection> direction(membraneDirection, static_cast<MembraneDirection>(0));
    Index next(3, 3, 3);
    float mean = 0;
    // With the direction value 0 the step fails, setting column -1 and mean -1000000.
    map.findNextReferenceVoxel(Index(5, 30, 2), next, 21, 30, mean);
    EXPECT_EQ(next.xIndex, -1);
    EXPECT_EQ(mean, -1000000.0f);
}

}  // namespace
