// Skelmar's forms of the seed finder and of the PDB writer, which no run calls.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <sstream>
#include <vector>

#include "filament/FilamentSettings.h"
#include "filament/SevenPeakFilter.h"
#include "tests/filament/SeedFinderMaps.h"
#include "tests/support/Words.h"

namespace {

// Matched byte for byte against the printed output; the tests expect the writer to print it after
// every call, including calls whose file could not be opened or written.
const std::string completionLine = "Writting to PDB format is complete\n";

// Splits on newlines with getline, so a closing newline adds no empty entry: "a\nb\n" gives two
// lines, one per PDB record.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string record(float x, float y, float z) {
    char line[100];
    std::snprintf(line, sizeof line, "ATOM    235  CB  THR A 100    %8.2f%8.2f%8.2f  1.00 15.54           C\n", x, y,
                  z);
    return line;
}

// The two PDB paths of the search, inside a test folder.
class SkelmarSearchFiles {
public:
    // Members are initialised before the body runs, so the original prefix and centre path are
    // saved before both globals are pointed into the test folder, where the search then writes its
    // PDB files.
    explicit SkelmarSearchFiles(const TempDir& dir)
        : savedPrefix_(maxDensityPdbFilenamePrefix), savedCentre_(centerPdbFilename) {
        maxDensityPdbFilenamePrefix = dir.file("maxDensity_");
        centerPdbFilename = dir.file("center.pdb");
    }
    // Restores both globals when the object leaves scope, also after a failed assertion, so later
    // tests see the original paths.
    ~SkelmarSearchFiles() {
        maxDensityPdbFilenamePrefix = savedPrefix_;
        centerPdbFilename = savedCentre_;
    }

private:
    std::string savedPrefix_;
    std::string savedCentre_;
};

// The parent folder missing/ is never made, so the open fails; the expected output is the open
// error followed by the completion line, and no file appears.
TEST(SkelmarPdbWriter, AFileThatCanNotBeCreatedIsReportedAndTheRunGoesOn) {
    TempDir dir;
    MRC map;
    const std::string path = dir.file("missing/points.pdb");
    const std::string printed = captureStdout([&] { map.writeInPDBFormat(path, {{1, 2, 3}}); });
    EXPECT_EQ(printed, "Can not open output file " + path + "\n" + completionLine);
    EXPECT_FALSE(std::filesystem::exists(path));
}

// Here the expected message is the write error rather than the open error, again followed by the
// completion line.
TEST(SkelmarPdbWriter, AFileThatCanNotBeWrittenIsReportedAndTheRunGoesOn) {
    TempDir dir;
    MRC map;
    const std::string path = fullDeviceLink(dir, "full.pdb");
    const std::string printed = captureStdout([&] { map.writeInPDBFormat(path, {{1, 2, 3}}); });
    EXPECT_EQ(printed, "Can not write output file " + path + "\n" + completionLine);
}

// A successful write prints only the completion line, and the file holds exactly one record per
// point with no header or trailer.
TEST(SkelmarPdbWriter, WritesTheSameRecords) {
    TempDir dir;
    MRC map;
    const std::string path = dir.file("points.pdb");
    EXPECT_EQ(captureStdout([&] { map.writeInPDBFormat(path, {{1.5f, -2.25f, 300}}); }), completionLine);
    EXPECT_EQ(readWholeFile(path), record(1.5f, -2.25f, 300));
}

TEST(SkelmarSearch, FormattedLinesUpdatesAndTwoPdbFiles) {
    TempDir dir;
    const SkelmarSearchFiles files(dir);
    MRC map;
    // A 300 by 300 map with 3 sections along Y and equal density everywhere.
    readSeedFinderMap(map, dir, 300, 3, 300, [](int, int, int) { return 1.0f; });
    const std::string printed = captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(2); });
    // The centre is half of each extent (300 / 2 = 150); the first row starts at Z 50 with a box
    // 10 voxels wide in X and Z, and the next box starts 7 further along X, at 57.
    const std::string expectedHead =
        "centerX: 150  centerZ: 150\n"
        "prevRowIndexZ: 50\n"
        "Updated:50 2 50\n"
        "Box: (50 60) (50 60)\n"
        "Max Density: 50 2 50\n"
        "\n"
        "Updated:57 2 54\n"
        "Box: (57 67) (50 60)\n"
        "Max Density: 57 2 54\n"
        "\n";
    EXPECT_EQ(printed.substr(0, expectedHead.size()), expectedHead);
    // 27 rows of 27 boxes: each row prints one row line, and each box one Updated line and one Max
    // Density line, 27 * 27 = 729.
    EXPECT_EQ(timesFound(printed, "prevRowIndexZ: "), 27u);
    EXPECT_EQ(timesFound(printed, "Updated:"), 729u);
    EXPECT_EQ(timesFound(printed, "Max Density: "), 729u);
    // One completion line per PDB file written: the seeds and the centres.
    EXPECT_EQ(timesFound(printed, completionLine), 2u);

    // The seed file's name is the prefix followed by the section number, here maxDensity_2.pdb.
    const std::vector<std::string> seeds = linesOf(readWholeFile(dir.file("maxDensity_2.pdb")));
    ASSERT_EQ(seeds.size(), 729u);
    EXPECT_EQ(seeds.front() + "\n", record(50, 2, 50));
    EXPECT_EQ(seeds[1] + "\n", record(57, 2, 54));
    // The last box of a row starts at X 50 + 26 * 7 = 232.
    EXPECT_EQ(seeds.back() + "\n", record(232, 2, 236));

    // The second point of a box: its X start, the section, and Z 15 * k with k = 10 in the first row.
    const std::vector<std::string> centres = linesOf(readWholeFile(dir.file("center.pdb")));
    // The centre file also holds one record per box.
    ASSERT_EQ(centres.size(), 729u);
    EXPECT_EQ(centres[0] + "\n", record(50, 2, 150));
    EXPECT_EQ(centres[1] + "\n", record(57, 2, 150));
    // Entry 27 opens the second row, where k is 11: Z 15 * 11 = 165.
    EXPECT_EQ(centres[27] + "\n", record(50, 2, 165));
    // The last row has k = 10 + 26 = 36.
    EXPECT_EQ(centres.back() + "\n", record(232, 2, 15 * 36));
}

// Only 194 voxels wide: the centre line is still printed, then the search stops with the report
// before either PDB file is created.
TEST(SkelmarSearch, AMapThatDoesNotHoldTheWindowIsReportedAndNothingIsWritten) {
    TempDir dir;
    const SkelmarSearchFiles files(dir);
    MRC map;
    readSeedFinderMap(map, dir, 194, 2, 300, [](int, int, int) { return 1.0f; });
    const std::string printed = captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(1); });
    EXPECT_EQ(printed,
              "centerX: 97  centerZ: 150\n"
              "Can not search section 1 around the centre (97, 150): its boxes reach outside the map of 194 by 300 "
              "voxels\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("maxDensity_1.pdb")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("center.pdb")));
}

// Only sections 0 and 1 exist; the report comes without a centre line, so the section is checked
// before the centre is printed.
TEST(SkelmarSearch, ASectionOutsideTheMapIsReported) {
    TempDir dir;
    const SkelmarSearchFiles files(dir);
    MRC map;
    readSeedFinderMap(map, dir, 4, 2, 4, [](int, int, int) { return 1.0f; });
    EXPECT_EQ(captureStdout([&] { map.findTheMaximumDensityPointAtYCrossSection(1190); }),
              "Can not search section 1190: the map holds sections 0 to 1\n");
}

// 1200 sections hold 0 to 1199, so the thirty sections from 1190 upward that direction 1 needs run
// past the end.
TEST(SkelmarSeedFinder, AMapWithoutTheThirtySectionsIsReportedAndLeftAsItIs) {
    TempDir dir;
    const SkelmarSearchFiles files(dir);
    MRC map;
    // Density x + z - 3 gives -3 at the origin of each section, so an unchanged value there shows
    // the map was left as read.
    readSeedFinderMap(map, dir, 5, 1200, 5, [](int x, int, int z) { return static_cast<float>(x + z) - 3.0f; });
    const int savedDirection = filamentDirection;
    // The direction is a process-wide setting, so it is set for this call only and put back right
    // after.
    filamentDirection = 1;
    const std::string printed = captureStdout([&] { map.findSeedPointsFromMRC(); });
    filamentDirection = savedDirection;
    EXPECT_EQ(printed, "Can not find seed points: the filter needs sections 1190 to 1219, but the map holds sections 0 "
                       "to 1199\n");
    EXPECT_EQ(map.cube(0, 1190, 0), -3.0f);  // not normalised
}

// The densities of the test map: a few brighter filaments along Y over an uneven background, minimum 0.
float filamentDensity(int x, int y, int z) {
    // Sections below 1160 are zero, which keeps the map's minimum at 0; the test builds its
    // expected sections straight from these values.
    if (y < 1160) return 0.0f;
    // Filament lines run along Y where x mod 23 is 5 and z mod 31 is 7, or where x + z is a
    // multiple of 41; e.g. (5, 7) and (20, 21) both lie on one.
    const bool onFilament = (x % 23 == 5 && z % 31 == 7) || (x + z) % 41 == 0;
    // Background lies between 1 and 1 + 12 / 8 = 2.5, with 4 more on a filament.
    return 1.0f + static_cast<float>((x * 3 + y + z * 7) % 13) / 8.0f + (onFilament ? 4.0f : 0.0f);
}

TEST(SkelmarSeedFinder, ThirtyWholeSectionPassesOnAMapThatHoldsThem) {
    constexpr int n = 210;
    // Sections 0 to 1190, so 1190 is the last section and direction -1 reads the thirty from it
    // down to 1161.
    constexpr int ny = 1191;
    TempDir dir;
    const SkelmarSearchFiles files(dir);
    MRC map;
    readSeedFinderMap(map, dir, n, ny, n, filamentDensity);
    const int savedDirection = filamentDirection;
    filamentDirection = -1;
    const std::string printed = captureStdout([&] { map.findSeedPointsFromMRC(); });
    filamentDirection = savedDirection;

    // rfind from position 0 tests for a prefix: the run reports one template, the Gaussian
    // direction step, and then the search's centre line.
    EXPECT_EQ(printed.rfind("number of matrix: 1\nDone with Gaussian Direction:\ncenterX: ", 0), 0u)
        << printed.substr(0, 200);
    EXPECT_EQ(timesFound(printed, "Applying"), 0u);
    EXPECT_EQ(timesFound(printed, "Apply "), 0u);
    // The response cube is released by the end of the run.
    EXPECT_FALSE(gaussianPeakCube.isAllocated());

    // Section 1190 holds twice its own response plus those of sections 1189 down to 1161, over the whole
    // section; spot checks against the plain loop on the map as normalised (its minimum is 0).
    const FilterTemplate filter = sevenPeakTemplate();
    // Slot s holds section 1190 - s, the order in which direction -1 walks.
    VoxelArray<float> normalised;
    normalised.allocate(n, 30, n);
    for (int x = 0; x < n; ++x)
        for (int s = 0; s < 30; ++s)
            for (int z = 0; z < n; ++z) normalised(x, s, z) = filamentDensity(x, 1190 - s, z);
    // A fixed seed keeps the sample the same on every run: two corners, another corner and an edge
    // voxel, then 12 random ones.
    std::mt19937 random(3);
    std::uniform_int_distribution<int> position(0, n - 1);
    std::vector<std::pair<int, int>> voxels = {{0, 0}, {n - 1, n - 1}, {0, n - 1}, {n / 2, 3}};
    for (int i = 0; i < 12; ++i) voxels.emplace_back(position(random), position(random));
    for (const auto& [x, z] : voxels) {
        // Floating-point addition is not associative, so the expected value adds the terms in the
        // same order: slot 0 doubled, then each further slot added onto the running sum.
        float sum = plainResponse(normalised, 0, filter, x, z);
        sum = sum + sum;
        for (int s = 1; s < 30; ++s) sum = plainResponse(normalised, s, filter, x, z) + sum;
        // Bit comparison, so a different rounding or the sign of a zero counts as a mismatch.
        EXPECT_EQ(bitsOf(map.cube(x, 1190, z)), bitsOf(sum)) << x << " " << z;
    }
    // Only section 1190 receives the summed responses; its neighbour keeps the raw density.
    EXPECT_EQ(map.cube(3, 1189, 4), filamentDensity(3, 1189, 4));

    // The exact number of boxes isn't fixed here; each box must give one seed record and one
    // centre record.
    const std::size_t boxes = timesFound(printed, "Max Density: ");
    EXPECT_GE(boxes, 121u);
    EXPECT_EQ(linesOf(readWholeFile(dir.file("maxDensity_1190.pdb"))).size(), boxes);
    EXPECT_EQ(linesOf(readWholeFile(dir.file("center.pdb"))).size(), boxes);
}

}  // namespace
