// prennock MAP OUTDIR UNUSED Y, run as a program.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/filament/MarkerAttributes.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

// Gives every voxel a density from 1.0 to 3.5, because the remainder modulo 11 runs from 0 to 10
// and is divided by 4. For example, x=1, y=1, z=1 gives 15 % 11 = 4 and so 2.0, and no voxel falls
// to 0.
float unevenDensity(int x, int y, int z) { return 1.0f + static_cast<float>((x * 7 + y * 3 + z * 5) % 11) / 4.0f; }

// A small map of 30 by 20 by 30 voxels in dir.
std::string smallMap(const TempDir& dir) {
    // Twenty sections along Y make the valid sections 0 to 19, the range the tests below probe at
    // both ends.
    TestMapHeader header{.nx = 30, .ny = 20, .nz = 30};
    const std::string path = dir.file("map.mrc");
    writeTestMap(path, header, unevenDensity);
    return path;
}

struct Marker {
    float x, y, z;
};

// Pairs the i-th x, y and z attributes of the marker text into one marker and stops at the
// shortest of the three lists; std::stof throws on text that does not start with a number, which
// fails the calling test.
std::vector<Marker> markersOf(const std::string& text) {
    const std::vector<std::string> xs = markerAttribute(text, "x");
    const std::vector<std::string> ys = markerAttribute(text, "y");
    const std::vector<std::string> zs = markerAttribute(text, "z");
    std::vector<Marker> markers;
    for (std::size_t i = 0; i < xs.size() && i < ys.size() && i < zs.size(); ++i)
        markers.push_back({std::stof(xs[i]), std::stof(ys[i]), std::stof(zs[i])});
    return markers;
}

TEST(PrennockProgram, FewerThanFourArgumentsAreAnError) {
    // Zero, one and three arguments; each must end with status 1 and the same single error line.
    const std::vector<std::vector<std::string>> argumentLists = {{}, {"map.mrc"}, {"map.mrc", "out", "x"}};
    for (const auto& arguments : argumentLists) {
        const ProgramRun run = runProgram("prennock", arguments);
        EXPECT_EQ(run.exitStatus, 1) << arguments.size();
        EXPECT_EQ(run.output, "ERROR: Not enough arguments passed\n");
    }
}

TEST(PrennockProgram, TheSectionIsTheLeadingNumberOfTheFourthArgument) {
    struct Case {
        std::string argument;
        int section;
    };
    // Each argument is paired with the section it must yield: "12abc" keeps its leading 12, "abc"
    // has no leading digits and gives 0, " +7" skips the blank and the sign to give 7, and "19" is
    // the last section of the 20-section map.
    const Case cases[] = {{"12abc", 12}, {"abc", 0}, {" +7", 7}, {"19", 19}};
    TempDir dir;
    const std::string map = smallMap(dir);
    for (const Case& c : cases) {
        const ProgramRun run = runProgram("prennock", {map, dir.path(), "x", c.argument});
        EXPECT_EQ(run.exitStatus, 0) << c.argument;
        const std::string section = std::to_string(c.section);
        EXPECT_NE(run.output.find("\nApplying Gaussian 7 peaks to cross-section: " + section + "\n"), std::string::npos)
            << c.argument;
        const std::string seeds = readWholeFile(dir.file("Seed_points_" + section + ".cmm"));
        // rfind with start position 0 can only match at the very beginning, so this checks that
        // the seed file opens with the marker set named for the section.
        EXPECT_EQ(seeds.rfind("<marker_set name=\"Filament_Seed_Points_" + section + "\">\n", 0), 0u) << c.argument;
        EXPECT_FALSE(markersOf(seeds).empty()) << c.argument;
    }
}

TEST(PrennockProgram, TheThirdArgumentHasNoEffect) {
    TempDir dir;
    const std::string map = smallMap(dir);
    std::vector<std::string> outputs;
    std::vector<std::string> seedFiles;
    // A fresh output folder per run keeps the three seed files apart, and the fifth argument
    // "ignored" shows that a further argument does not stop the run.
    for (const std::string third : {"x", "", "anything at all"}) {
        TempDir out;
        const ProgramRun run = runProgram("prennock", {map, out.path(), third, "9", "ignored"});
        EXPECT_EQ(run.exitStatus, 0);
        outputs.push_back(run.output);
        seedFiles.push_back(readWholeFile(out.file("Seed_points_9.cmm")));
    }
    EXPECT_EQ(outputs[0], outputs[1]);
    EXPECT_EQ(outputs[0], outputs[2]);
    EXPECT_EQ(seedFiles[0], seedFiles[1]);
    EXPECT_EQ(seedFiles[0], seedFiles[2]);
}

TEST(PrennockProgram, AMapThatCanNotBeOpenedEndsWithStatusOne) {
    TempDir dir;
    const std::string map = dir.file("missing.mrc");
    const ProgramRun run = runProgram("prennock", {map, dir.path(), "x", "3"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "\nReading MRC file: " + map + "\nCan not open binary input file " + map + "\n");
}

TEST(PrennockProgram, AMissingOutputFolderEndsWithStatusOneAndNoSeedFile) {
    TempDir dir;
    const std::string map = smallMap(dir);
    const std::string seedFile = dir.file("nowhere/Seed_points_5.cmm");
    const ProgramRun run = runProgram("prennock", {map, dir.file("nowhere"), "x", "5"});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string last = "Can not open output file " + seedFile + "\n";
    // Guards the substr below, which would throw std::out_of_range on output shorter than the
    // expected last line.
    ASSERT_GE(run.output.size(), last.size());
    EXPECT_EQ(run.output.substr(run.output.size() - last.size()), last);
    EXPECT_FALSE(std::filesystem::exists(seedFile));
}

TEST(PrennockProgram, ASectionOutsideTheMapEndsWithStatusOneAndNoSeedFile) {
    TempDir dir;
    const std::string map = smallMap(dir);
    // Beyond the range of int, a Y is held at the nearest end of the range; none of these may wrap
    // into the map's sections.
    for (const std::string y : {"20", "-1", "99999999999", "4294967301", "-4294967291", "18446744073709551621",
                                "-18446744073709551611"}) {
        // "20" is one past the last section and "-1" one before the first; 4294967301 is 2^32 + 5,
        // so keeping only its low 32 bits would land on section 5, which the clamping must
        // prevent.
        const ProgramRun run = runProgram("prennock", {map, dir.path(), "x", y});
        EXPECT_EQ(run.exitStatus, 1) << y;
        EXPECT_NE(run.output.find("lies outside the map, whose sections are 0 to 19\n"), std::string::npos) << y;
        // The output must not contain "minimum density", so each run stops before the step that
        // prints it.
        EXPECT_EQ(run.output.find("minimum density"), std::string::npos) << y;
    }
    // After all seven failed runs the folder may hold the map, but no file whose name starts with
    // Seed_points_.
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        EXPECT_EQ(entry.path().filename().string().rfind("Seed_points_", 0), std::string::npos) << entry.path();
}

// The phantom's background lies above 0, so the finder's shift of negative densities leaves the map as
// it is and its filaments stay the densest voxels.
TEST(PrennockProgram, FindsSeedsOnMostFilamentsOfAPhantomMap) {
    TempDir dir;
    const std::string map = dir.file("phantom.mrc");
    const std::string filaments = dir.file("filaments.cmm");
    // The phantom program writes a 128 by 160 by 96 filament map and, through --seeds-out, the
    // true filament positions that the seeds are scored against.
    ASSERT_EQ(runProgram("phantom", {"--filaments", "--size", "128", "160", "96", "--offset", "3", "--seed", "3",
                                     "--seeds-out", filaments, map})
                  .exitStatus,
              0);
    const ProgramRun run = runProgram("prennock", {map, dir.path(), "x", "80"});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::vector<Marker> seeds = markersOf(readWholeFile(dir.file("Seed_points_80.cmm")));
    EXPECT_GE(seeds.size(), 16u);
    EXPECT_LE(seeds.size(), 729u);
    for (const Marker& seed : seeds) {
        EXPECT_GE(seed.x, 0);
        EXPECT_LT(seed.x, 128);
        // Every seed must lie in the requested section 80, so Y is fixed and only X and Z are
        // checked against the map's bounds.
        EXPECT_EQ(seed.y, 80);
        EXPECT_GE(seed.z, 0);
        EXPECT_LT(seed.z, 96);
    }
    const std::vector<Marker> truth = markersOf(readWholeFile(filaments));
    ASSERT_FALSE(truth.empty());
    std::size_t found = 0;
    for (const Marker& filament : truth) {
        for (const Marker& seed : seeds) {
            // A filament counts as found once any seed lies within 2 voxels of it in both X and Z;
            // the break keeps one filament from being counted twice.
            if (std::abs(seed.x - filament.x) <= 2 && std::abs(seed.z - filament.z) <= 2) {
                ++found;
                break;
            }
        }
    }
    // Doubling found instead of halving the size avoids integer division: with 9 true filaments, 5
    // found passes (10 >= 9) and 4 fails (8 < 9).
    EXPECT_GE(2 * found, truth.size()) << found << " of " << truth.size() << " filaments have a seed";
}

// The filament pipeline from a bare map: skelmar traces one filament from every seed prennock finds.
TEST(PrennockProgram, SkelmarTracesTheSeedFileInBothDirections) {
    TempDir dir;
    const std::string map = dir.file("phantom.mrc");
    // No --size is given, so the map takes the phantom program's default size, and prennock must
    // still accept section 80 of it.
    ASSERT_EQ(runProgram("phantom", {"--filaments", "--offset", "3", "--seed", "3", map}).exitStatus, 0);
    ASSERT_EQ(runProgram("prennock", {map, dir.path(), "x", "80"}).exitStatus, 0);
    const std::string seedFile = dir.file("Seed_points_80.cmm");
    const std::size_t seeds = markersOf(readWholeFile(seedFile)).size();
    ASSERT_GT(seeds, 0u);
    for (const std::string direction : {"Descending", "Ascending"}) {
        const std::string out = dir.file(direction);
        std::filesystem::create_directory(out);
        // The arguments are the map, the seed file, the output folder, two numeric arguments, the
        // direction word and a last argument; all but the direction are 0 here.
        const ProgramRun run = runProgram("skelmar", {map, seedFile, out, "0", "0", direction, "0"});
        ASSERT_EQ(run.exitStatus, 0) << direction;
        EXPECT_GE(run.output.size(), 9u);
        // "finished\n" is 9 characters, the length the check above requires before substr takes
        // the tail.
        EXPECT_EQ(run.output.substr(run.output.size() - 9), "finished\n") << direction;
        for (std::size_t i = 0; i < seeds; ++i) {
            const std::string smoothed =
                readWholeFile(out + "/finals_filament_smoothed//filament_smoothed_" + std::to_string(i) + ".cmm");
            const std::vector<Marker> points = markersOf(smoothed);
            ASSERT_GE(points.size(), 2u) << direction << " filament " << i;
            const bool descending = direction == "Descending";
            // A descending trace must reach some row below the seed row 80, and an ascending one
            // some row above it.
            const auto beyondSeedRow = [&](const Marker& p) { return descending ? p.y < 80 : p.y > 80; };
            EXPECT_TRUE(std::any_of(points.begin(), points.end(), beyondSeedRow)) << direction << " filament " << i;
        }
    }
}

}  // namespace
