// Prennock's seed finder: the search with its seed list and the whole run on a map.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <sstream>
#include <vector>

#include "filament/SevenPeakFilter.h"
#include "tests/filament/MarkerAttributes.h"
#include "tests/filament/SeedFinderMaps.h"

namespace {

// Gives densities 1 + k/4 for k from 0 to 10, so values run from 1 to 3.5; the minimum of 1 sits
// at the origin. For example, (1, 0, 0) gives 7 % 11 = 7, so 2.75.
float unevenDensity(int x, int y, int z) { return 1.0f + static_cast<float>((x * 7 + y * 3 + z * 5) % 11) / 4.0f; }

// rfind with position 0 is a starts-with test. The rest of each matching line is returned, in
// order.
std::vector<std::string> linesStartingWith(const std::string& text, const std::string& prefix) {
    std::vector<std::string> found;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(prefix, 0) == 0) found.push_back(line.substr(prefix.size()));
    return found;
}

// On a flat 300 × 300 section the search starts at X and Z 50 and steps 7 both ways with boxes 10
// wide, giving 27 rows of 27 boxes: 729 seeds. The first box of row j picks its corner (50, 50 +
// 7j); every later box picks Z 54 + 7j. The last seed is at X 50 + 7 × 26 = 232 and Z 236.
TEST(PrennockSearch, AnEvenSectionOfThreeHundredSquareGives729Seeds) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 300, 2, 300, [](int, int, int) { return 1.0f; });
    // The list starts with one sentinel entry, which shows the seeds are appended rather than
    // replacing what was there.
    PointList seeds{{-1, -1, -1}};
    const std::string printed = captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(1, seeds); });
    ASSERT_EQ(seeds.size(), 730u);  // appended to what the list held
    // Index 0 is the sentinel, so box k of row j sits at 1 + 27j + k.
    const auto seedAt = [&](int row, int box) { return seeds[1 + 27 * row + box]; };
    for (int j = 0; j < 27; ++j) {
        EXPECT_EQ(seedAt(j, 0).xCor, 50);
        EXPECT_EQ(seedAt(j, 0).zCor, 50 + 7 * j);
        for (int k = 1; k < 27; ++k) {
            EXPECT_EQ(seedAt(j, k).xCor, 50 + 7 * k);
            EXPECT_EQ(seedAt(j, k).yCor, 1);
            EXPECT_EQ(seedAt(j, k).zCor, 54 + 7 * j);
        }
    }
    EXPECT_EQ(seeds.back().xCor, 232);
    EXPECT_EQ(seeds.back().zCor, 236);
    const std::string expectedHead =
              "centerX: 150  centerZ: 150\n"
              "prevRowIndexZ: 50\n"
              "Box: (50 60) (50 60)\n"
              "Max Density: 50 1 50\n"
              "\n"
              "Box: (57 67) (50 60)\n"
              "Max Density: 57 1 54\n"
              "\n"
              "Box: (64 74) (50 60)\n"
              "Max Density: 64 1 54\n";
    EXPECT_EQ(printed.substr(0, expectedHead.size()), expectedHead);
    EXPECT_EQ(linesStartingWith(printed, "prevRowIndexZ: ").size(), 27u);
    EXPECT_EQ(linesStartingWith(printed, "prevRowIndexZ: ").back(), "232");
}

// The printed centre matches (n + 1) / 2 in integer division: 40 gives 20 and 45 gives 23. A row
// or box starts only while its start + 15 stays below the size, so Z 35 and X 28 get none. That
// leaves 5 rows × 4 boxes = 20 seeds.
TEST(PrennockSearch, AWindowReachingPastTheMapIsClippedToIt) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 40, 1, 45, [](int, int, int) { return 1.0f; });
    PointList seeds;
    const std::string printed = captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(0, seeds); });
    const std::string expectedHead = "centerX: 20  centerZ: 23\nprevRowIndexZ: 0\nBox: (0 10) (0 10)\n";
    EXPECT_EQ(printed.substr(0, expectedHead.size()), expectedHead);
    // Rows start at Z 0, 7, 14, 21 (and 28 with 28 + 15 < 45); boxes at X 0, 7, 14 and 21.
    EXPECT_EQ(linesStartingWith(printed, "prevRowIndexZ: "), (std::vector<std::string>{"0", "7", "14", "21", "28"}));
    ASSERT_EQ(seeds.size(), 20u);
    for (const Coordinate& seed : seeds) {
        EXPECT_LT(seed.xCor, 40);
        EXPECT_LT(seed.zCor, 45);
    }
}

// With X 15, no box fits because 0 + 15 is not below 15. The rows still run at Z 0, 15 and 30, and
// stop at 45 since 45 + 15 is not below 60.
TEST(PrennockSearch, ASectionNarrowerThanSixteenVoxelsYieldsNoSeed) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 15, 1, 60, [](int, int, int) { return 1.0f; });
    PointList seeds;
    const std::string printed = captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(0, seeds); });
    EXPECT_TRUE(seeds.empty());
    // No box starts in a row, so each next row starts 15 further on.
    EXPECT_EQ(printed, "centerX: 8  centerZ: 30\nprevRowIndexZ: 0\nprevRowIndexZ: 15\nprevRowIndexZ: 30\n");
}

// Every voxel lies below the -1000000 admission floor, so the first box finds nothing. The message
// arrives on standard output before the exit with code 1.
TEST(PrennockSearchDeathTest, ABoxWithoutAnAdmittedVoxelEndsTheRun) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 40, 1, 40, [](int, int, int) { return -2.0e6f; });
    PointList seeds;
    const std::string printed = captureStdout([&] {
        EXPECT_EXIT(map.findTheMaximumDensityPointAtYCrossSection(0, seeds), testing::ExitedWithCode(1), "");
    });
    EXPECT_NE(printed.find("A box of section 0 holds no density above -1000000"), std::string::npos) << printed;
}

struct PassCase {
    int y;
    std::vector<std::string> sections;
};

// The seed section is filtered first, then the sections below it in descending order, ten at most:
// y 27 goes down to 18. Near section 0 the expected lists are shorter, as the cases for 0, 2, 3
// and 5 show.
TEST(PrennockRun, PassesFilterTheSeedSectionAndTheSectionsBelowIt) {
    const PassCase cases[] = {
        {0, {"0"}},
        {2, {"2"}},
        {3, {"3", "2"}},
        {5, {"5", "4"}},
        {27, {"27", "26", "25", "24", "23", "22", "21", "20", "19", "18"}},
        {29, {"29", "28", "27", "26", "25", "24", "23", "22", "21", "20"}},
    };
    TempDir dir;
    MRC map;
    // One map serves every case, and only the printed section list is compared.
    readSeedFinderMap(map, dir, 20, 30, 20, unevenDensity);
    for (const PassCase& c : cases) {
        const std::string printed = captureStdout([&] { map.findSeedPointsFromMRC(c.y, dir.path()); });
        EXPECT_EQ(linesStartingWith(printed, "Applying Gaussian 7 peaks to cross-section: "), c.sections) << c.y;
    }
}

TEST(PrennockRun, PrintsInOrderAndWritesTheSeedFileNamedForTheSection) {
    TempDir dir;
    MRC map;
    readSeedFinderMap(map, dir, 24, 60, 26, unevenDensity);
    const std::string printed = captureStdout([&] { map.findSeedPointsFromMRC(57, dir.path()); });
    // Output order: the minimum density, the matrix count, one line per filtered section from 57
    // down to 48, the seed search, then the CMM completion line last.
    std::string expectedHead =
        "minimum density: 1.000000\n"
        "number of matrix: 1\n"
        "Apply  7 peaks Gaussian Directional Filter:\n";
    for (int s = 57; s >= 48; --s)
        expectedHead += "Applying Gaussian 7 peaks to cross-section: " + std::to_string(s) + "\n";
    expectedHead += "Done with 7 peaks Gaussian Directional Filter:\ncenterX: ";
    EXPECT_EQ(printed.substr(0, expectedHead.size()), expectedHead);
    const std::string tail = "\nWriting data in CMM format complete\n";
    ASSERT_GE(printed.size(), tail.size());
    EXPECT_EQ(printed.substr(printed.size() - tail.size()), tail);

    const std::string seedFile = readWholeFile(dir.file("Seed_points_57.cmm"));
    // The seed file must begin with the marker set named for the section.
    EXPECT_EQ(seedFile.rfind("<marker_set name=\"Filament_Seed_Points_57\">\n", 0), 0u);
    // One marker per box, at the voxel the box line names (voxel size 1, origin 0).
    const std::vector<std::string> maxima = linesStartingWith(printed, "Max Density: ");
    ASSERT_FALSE(maxima.empty());
    const std::vector<std::string> ids = markerAttribute(seedFile, "id");
    const std::vector<std::string> xs = markerAttribute(seedFile, "x");
    const std::vector<std::string> ys = markerAttribute(seedFile, "y");
    const std::vector<std::string> zs = markerAttribute(seedFile, "z");
    const std::size_t markers = ids.size();
    ASSERT_EQ(xs.size(), markers);
    ASSERT_EQ(ys.size(), markers);
    ASSERT_EQ(zs.size(), markers);
    for (std::size_t i = 0; i < std::min(markers, maxima.size()); ++i) {
        EXPECT_EQ(ids[i], std::to_string(i));
        // With voxel size 1 and origin 0, a marker's attribute text equals the voxel indices the
        // box printed.
        EXPECT_EQ(xs[i] + " " + ys[i] + " " + zs[i], maxima[i]);
    }
    EXPECT_EQ(markers, maxima.size());
}

// After the run the seed section holds twice its own filter response plus the responses of the
// other passed sections, and every other section is unchanged. Outside the central three-fifths
// region each response counts as -5, so the corner becomes -10 for y 0 and -15 for y 5.
TEST(PrennockRun, TheSeedSectionBecomesTheSumOfThePassesWithItselfTwice) {
    struct Case {
        int y;
        std::vector<int> sections;
    };
    const Case cases[] = {{0, {0}}, {5, {5, 4}}};
    for (const Case& c : cases) {
        TempDir dir;
        MRC map;
        readSeedFinderMap(map, dir, 30, 8, 40, unevenDensity);
        VoxelArray<float> before;
        before.allocate(30, 8, 40);
        // A copy of the cube is kept before the run, to rebuild the expected sums from it.
        std::copy_n(map.cube.data(), map.cube.size(), before.data());
        captureStdout([&] { map.findSeedPointsFromMRC(c.y, dir.path()); });
        const FilterTemplate filter = sevenPeakTemplate();
        const FilterRegion region = centralThreeFifths(30, 40);
        int differences = 0;
        for (int x = 0; x < 30; ++x)
            for (int z = 0; z < 40; ++z) {
                const bool inside = x >= region.xBegin && x < region.xEnd && z >= region.zBegin && z < region.zEnd;
                float sum = inside ? plainResponse(before, c.sections[0], filter, x, z) : -5.0f;
                // The first section's response is doubled before the others are added, each new
                // one on the left, which keeps the same float summation order.
                sum = sum + sum;
                for (std::size_t s = 1; s < c.sections.size(); ++s)
                    sum = (inside ? plainResponse(before, c.sections[s], filter, x, z) : -5.0f) + sum;
                // The comparison is by bit pattern, so the sum has to be built in exactly the
                // order above to match.
                if (bitsOf(map.cube(x, c.y, z)) != bitsOf(sum)) ++differences;
                for (int y = 0; y < 8; ++y)
                    if (y != c.y && map.cube(x, y, z) != before(x, y, z)) ++differences;
            }
        EXPECT_EQ(differences, 0) << c.y;
        EXPECT_EQ(map.cube(0, c.y, 0), -5.0f * static_cast<float>(c.sections.size() + 1));
        EXPECT_FALSE(gaussianPeakCube.isAllocated());  // released once the filter is done
    }
}

TEST(PrennockRunDeathTest, ASeedSectionOutsideTheMapEndsTheRunWithoutASeedFile) {
    // Sections run from 0 to 5, so -1, 6 and 1000 all fall outside.
    for (int y : {-1, 6, 1000}) {
        TempDir dir;
        MRC map;
        readSeedFinderMap(map, dir, 20, 6, 20, unevenDensity);
        const std::string printed = captureStdout([&] {
            EXPECT_EXIT(map.findSeedPointsFromMRC(y, dir.path()), testing::ExitedWithCode(1), "") << y;
        });
        EXPECT_EQ(printed, "Y index " + std::to_string(y) + " lies outside the map, whose sections are 0 to 5\n");
        // The run stops before any seed file is written.
        EXPECT_FALSE(std::filesystem::exists(dir.file("Seed_points_" + std::to_string(y) + ".cmm")));
    }
}

// The NaN at (10, 2, 10) is filtered into section 3; the run then exits with code 1 and writes no
// seed file.
TEST(PrennockRunDeathTest, ASectionWithoutCentreOfMassEndsTheRunWithoutASeedFile) {
    TempDir dir;
    MRC map;
    // The NaN reaches the filtered section's total.
    readSeedFinderMap(map, dir, 20, 6, 20, [](int x, int y, int z) {
        return x == 10 && y == 2 && z == 10 ? std::numeric_limits<float>::quiet_NaN() : unevenDensity(x, y, z);
    });
    const std::string printed = captureStdout(
        [&] { EXPECT_EXIT(map.findSeedPointsFromMRC(3, dir.path()), testing::ExitedWithCode(1), ""); });
    EXPECT_NE(printed.find("Section 3 has no centre of mass"), std::string::npos) << printed;
    EXPECT_FALSE(std::filesystem::exists(dir.file("Seed_points_3.cmm")));
}

}  // namespace
