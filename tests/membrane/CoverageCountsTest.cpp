// The column counts that the tile scan takes its coverage from, against the coverage counted voxel
// by voxel, and the vector search for the smallest voxel against a one-by-one scan.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "mapcore/DensityStatistics.h"
#include "membrane/CoverageBox.h"
#include "membrane/MembraneSettings.h"
#include "tests/membrane/VelquistMaps.h"

namespace {

// Few distinct densities, so that many voxels equal the threshold.
float steppedDensity(std::mt19937& generator) { return static_cast<float>(generator() % 8) * 0.5f; }

struct CountsCase {
    const char* name;
    MembraneDirection direction;
    int nx, ny, nz;
    int y;
};

class ColumnCountsOfASection : public testing::TestWithParam<CountsCase> {};

// For each threshold, the box count at every (x, z), turned into a ratio of 100, must equal the
// map's own count around voxel (x, y, z). Thresholds 1 and 2.5 equal some stepped densities, so
// both counts must treat a tie alike; -1 lies below every voxel.
TEST_P(ColumnCountsOfASection, GiveEveryBoxTheCoverageOfTheVoxelByVoxelCount) {
    const CountsCase& c = GetParam();
    std::mt19937 generator(static_cast<unsigned>(c.nx * 131 + c.ny * 17 + c.nz + c.y));
    TempDir dir;
    MRC map;
    // The lambda ignores its position, so densities follow the order of the loader's calls; both
    // counts read the same loaded cube.
    loadVelquistMap(map, dir, mapOfSize(c.nx, c.ny, c.nz), [&generator](int, int, int) {
        return steppedDensity(generator);
    });
    // Sets the global direction for the voxel-by-voxel count, which takes no direction argument,
    // while boxRows gets the direction passed in.
    membraneDirection = c.direction;
    // One ColumnCounts serves all four thresholds, so each countAbove must replace the previous
    // counts.
    coverage::ColumnCounts counts(c.nx, c.nz);
    for (const float threshold : {-1.0f, 1.0f, 2.5f, 3.5f}) {
        counts.countAbove(map.cube, coverage::boxRows(c.y, 100, c.direction, c.ny), threshold);
        // From one voxel outside the map on either side: a tile's best column can be (-1, -1).
        for (int x = -1; x <= c.nx; ++x)
            for (int z = -1; z <= c.nz; ++z)
                ASSERT_EQ(coverage::ratio(counts.boxCount(x, z), 100),
                          map.numberOfNeighborAboveThreashold(x, c.y, z, threshold, 100))
                    << "x " << x << " z " << z << " threshold " << threshold;
    }
}

// The cases start at either end of the map, let the box rows run past its end or below its start,
// and make X and Z as small as 3 and 5.
INSTANTIATE_TEST_SUITE_P(
    Sections, ColumnCountsOfASection,
    testing::Values(CountsCase{"AscendingFromTheFirstRow", Ascending, 13, 120, 21, 0},
                    CountsCase{"AscendingRowsBeyondTheMap", Ascending, 9, 110, 37, 30},
                    CountsCase{"DescendingFromTheLastRow", Descending, 16, 105, 11, 104},
                    CountsCase{"DescendingRowsBelowTheMap", Descending, 8, 102, 8, 60},
                    CountsCase{"NarrowerThanTheBox", Descending, 3, 103, 5, 101}),
    [](const testing::TestParamInfo<CountsCase>& info) { return info.param.name; });

// std::min keeps its first argument unless the second is smaller, and no comparison with NaN is
// true, so NaN voxels are passed over. Starting at infinity makes an all-NaN cube give infinity.
float smallestOneByOne(const VoxelArray<float>& cube) {
    float smallest = std::numeric_limits<float>::infinity();
    for (std::int64_t i = 0; i < cube.size(); ++i) smallest = std::min(smallest, cube.data()[i]);
    return smallest;
}

struct SmallestCase {
    const char* name;
    int size;
    int notANumberEvery;  // 0: none
};

class SmallestVoxel : public testing::TestWithParam<SmallestCase> {};

TEST_P(SmallestVoxel, EqualsTheOneByOneScan) {
    const SmallestCase& c = GetParam();
    std::mt19937 generator(static_cast<unsigned>(c.size));
    std::uniform_real_distribution<float> density(-5.0f, 5.0f);
    VoxelArray<float> cube;
    cube.allocate(1, 1, c.size);
    for (int i = 0; i < c.size; ++i)
        cube.data()[i] = c.notANumberEvery > 0 && i % c.notANumberEvery == 0
                             ? std::numeric_limits<float>::quiet_NaN()
                             : density(generator);
    const float expected = smallestOneByOne(cube);
    EXPECT_EQ(smallestNumber(cube), expected);
    // The smallest in every position: the vector body, its lanes and the scalar tail.
    for (int at = 0; at < c.size; ++at) {
        const float kept = cube.data()[at];
        cube.data()[at] = -7.0f;
        ASSERT_EQ(smallestNumber(cube), -7.0f) << "at " << at;
        cube.data()[at] = kept;
    }
}

INSTANTIATE_TEST_SUITE_P(Cubes, SmallestVoxel,
                         testing::Values(SmallestCase{"OneVoxel", 1, 0}, SmallestCase{"ShorterThanAStep", 15, 0},
                                         SmallestCase{"WholeSteps", 64, 0}, SmallestCase{"RaggedTail", 75, 0},
                                         SmallestCase{"NotANumberPassedOver", 75, 3}),
                         [](const testing::TestParamInfo<SmallestCase>& info) { return info.param.name; });

// All 2 * 3 * 7 = 42 voxels are NaN, so the vector search must match what smallestOneByOne gives
// for such a cube: infinity.
TEST(SmallestVoxel, IsInfinityWhenNoVoxelIsANumber) {
    VoxelArray<float> cube;
    cube.allocate(2, 3, 7);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(smallestNumber(cube), std::numeric_limits<float>::infinity());
}

}  // namespace
