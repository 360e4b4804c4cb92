/*
 * Runs the skelmar tracer on hand-built and phantom maps, then checks its console output and its
 * three marker files per filament: traced, retraced and smoothed, each named by the filament's
 * index. Maps come either from writeTestMap with a density function or from the phantom program.
 * Seed files are written as CMM text by writeSeedFile and read back through the MRC reader. The
 * SkelmarProgram fixture builds a fresh two-plane phantom bundle in SetUp before each test and
 * creates the output folder its runs default to. The failure tests check that each error ends with
 * status 1 and which folders it leaves behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/filament/PlainSmoothing.h"
#include "tests/support/Console.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

// The separator the program prints above and below the seed plane lines; it also comes just before
// the missing-seed-file error.
const std::string dashLine = "-------------------------------------------\n";

// The three path builders keep the double slash the program writes, so they match its messages
// exactly, as the missing-folder test compares them.
std::string tracedFile(const std::string& out, int i) {
    return out + "/filaments_traced//filament_" + std::to_string(i) + ".cmm";
}
std::string retracedFile(const std::string& out, int i) {
    return out + "/filaments_retraced//filament_backtracked_" + std::to_string(i) + ".cmm";
}
std::string smoothedFile(const std::string& out, int i) {
    return out + "/finals_filament_smoothed//filament_smoothed_" + std::to_string(i) + ".cmm";
}

// Reads a marker file through the program's own MRC reader; the text the reader prints is captured
// and dropped, so it stays out of the test's output.
PointList readMarkers(const std::string& file) {
    MRC reader;
    PointList points;
    captureStdout([&] { reader.readCoordinateFromCMMFile(points, file); });
    return points;
}

// Writes one marker element per seed, with ids from 0. std::to_string prints six decimals, so a
// seed at X 32 appears as x="32.000000", and the file ends with the closing tag and no newline.
void writeSeedFile(const std::string& file, const PointList& seeds) {
    std::string text = "<marker_set name=\"hand-made seeds\">\n";
    for (std::size_t i = 0; i < seeds.size(); ++i)
        text += "<marker id=\"" + std::to_string(i) + "\" x=\"" + std::to_string(seeds[i].xCor) + "\" y=\"" +
                std::to_string(seeds[i].yCor) + "\" z=\"" + std::to_string(seeds[i].zCor) + "\"/>\n";
    writeWholeFile(file, text + "</marker_set>");
}

// What the run prints from the seed sorting on, for the given "Seed Plane: " lines and seed-file messages.
std::string linesFromSeedSorting(const std::string& planeLines) {
    // The tail every successful run prints from the seed sorting onward. planeLines goes between
    // the two dash lines and is empty for the one-plane seed sets below. The first iteration line
    // reads "Complete" and the later ones "Completes".
    return "Sorting Seed Points....\n" + dashLine + planeLines + dashLine +
           "\nTracing start.........\nPhase 1: tracing using only density\nPhase-1 completed\n\n"
           "Phase 2 Starts: tracing using both density and distance\n\n"
           "Iteration 1 Complete\nIteration 2 Completes\nIteration 3 Completes\nIteration 4 Completes\nfinished\n";
}

// The length test comes first, so compare is never given a start position beyond the text.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// A phantom bundle: two planes of four filaments (Z 24 and 40) running along Y, seeds on row 64.
class SkelmarProgram : public ::testing::Test {
protected:
    // An ASSERT that fails inside SetUp ends the test before its body runs, so every fixture test
    // can rely on eight phantom seeds and an existing output folder.
    void SetUp() override {
        const ProgramRun phantom = runProgram(
            "phantom", {"--size", "96", "128", "64", "--filaments", "--planes", "2", "--seeds-out",
                        dir.file("phantom-seeds.cmm"), mapFile()});
        ASSERT_EQ(phantom.exitStatus, 0) << phantom.output;
        phantomSeeds = readMarkers(dir.file("phantom-seeds.cmm"));
        ASSERT_EQ(phantomSeeds.size(), 8u);
        fs::create_directory(outputFolder());
    }

    std::string mapFile() const { return dir.file("bundle.mrc"); }
    std::string seedFile() const { return dir.file("seeds.cmm"); }
    std::string outputFolder() const { return dir.file("out"); }

    // Passes 1 and 2.5 as the numeric arguments and x as the last one; an empty folder falls back
    // to the fixture's output folder.
    ProgramRun runSkelmar(const std::string& direction = "Ascending", const std::string& folder = "") {
        return runProgram("skelmar", {mapFile(), seedFile(), folder.empty() ? outputFolder() : folder, "1", "2.5",
                                      direction, "x"});
    }

    // The phantom's seeds in a scrambled order, as a user would list them.
    PointList handMadeSeeds() const {
        PointList seeds;
        // The list is a permutation of 0 to 7, so each phantom seed appears exactly once.
        for (std::size_t k : {5u, 2u, 7u, 0u, 3u, 6u, 1u, 4u}) seeds.push_back(phantomSeeds[k]);
        return seeds;
    }

    // The phantom's seeds ordered as the tracer numbers them: by plane (Z), then by X.
    PointList seedsInFilamentOrder() const {
        PointList seeds = phantomSeeds;
        std::sort(seeds.begin(), seeds.end(), [](const Coordinate& a, const Coordinate& b) {
            return a.zCor != b.zCor ? a.zCor < b.zCor : a.xCor < b.xCor;
        });
        return seeds;
    }

    TempDir dir;
    PointList phantomSeeds;
};

struct DirectionCase {
    const char* word;
    int direction;
};

// Three straight bright columns (density 10 on 1, through every section) at X 20 and 30, and one
// at X 40 from row 40 to 99 that runs at X 38 before row 40 and at X 42 from row 100 on. Seeds on
// row 70 in the sections 10 and 20 make two planes of three filaments. The filaments lie 10 columns
// apart: neither overlap nor divergence, so phase 2 repairs nothing.
float threeColumns(int x, int y, int) {
    // X of the third column by row: 38 before row 40, 40 from row 40 to 99, and 42 from row 100
    // on. So row 28 gives 38 and row 112 gives 42.
    const int third = y < 40 ? 38 : y < 100 ? 40 : 42;
    return x == 20 || x == 30 || x == third ? 10.0f : 1.0f;
}

// The expected trace for one direction word: the rows visited and the third filament's X at each,
// shared by all six filaments of a run.
struct ExactRunCase {
    const char* word;
    std::vector<float> rows;           // of the traced points, the seed first
    std::vector<float> columnsOfThird;  // X of the third filament's points
};

TEST(SkelmarHandMadeMap, TracesEveryFilamentExactlyInBothDirections) {
    // Ascending runs visit rows 70, 91 and 112, and descending ones 70, 49 and 28, 21 rows a step;
    // the lower-case word must behave exactly like Ascending.
    const ExactRunCase cases[] = {
        {"Ascending", {70, 91, 112}, {40, 40, 42}},
        {"descending", {70, 91, 112}, {40, 40, 42}},  // only "Descending" turns the direction
        {"Descending", {70, 49, 28}, {40, 40, 38}},
    };
    TempDir dir;
    const std::string map = dir.file("columns.mrc");
    writeTestMap(map, TestMapHeader{.nx = 64, .ny = 140, .nz = 32}, threeColumns);
    const std::string seeds = dir.file("seeds.cmm");
    // Scrambled seeds on the three columns in sections 10 and 20. The expectations below number
    // the filaments by section and then by X, so filament 4 is the one at X 30 in section 20.
    writeSeedFile(seeds, {{30, 70, 20}, {40, 70, 10}, {20, 70, 20}, {30, 70, 10}, {40, 70, 20}, {20, 70, 10}});
    for (const ExactRunCase& c : cases) {
        const std::string out = dir.file(c.word);
        fs::create_directory(out);
        const ProgramRun run = runProgram("skelmar", {map, seeds, out, "1", "2.5", c.word, "x"});
        ASSERT_EQ(run.exitStatus, 0) << c.word << "\n" << run.output;
        MRC reader;
        // Reading the same map in the test yields exactly the lines the program prints before seed
        // sorting, so the whole output can be compared.
        const std::string reading = captureStdout([&] { reader.readMRCFile(map); });
        EXPECT_EQ(run.output, reading + linesFromSeedSorting("Seed Plane: 0 2\n")) << c.word;

        for (int i = 0; i < 6; ++i) {
            const float z = i < 3 ? 10.0f : 20.0f;
            PointList expected;
            for (std::size_t k = 0; k < c.rows.size(); ++k) {
                // Filaments 2 and 5 lie on the third column and follow its shifting X; the others
                // stay put, e.g. filament 4 at X 20 + 10 * 1 = 30.
                const float x = i % 3 == 2 ? c.columnsOfThird[k] : 20.0f + 10.0f * static_cast<float>(i % 3);
                expected.push_back({x, c.rows[k], z});
            }
            // Both the traced and the retraced set names end in the index twice, e.g. "4_4" for
            // filament 4.
            const std::string suffix = std::to_string(i) + "_" + std::to_string(i);
            const struct {
                std::string file, setName;
            } files[] = {{tracedFile(out, i), "Filament_Single_Filament_BB_20_" + suffix},
                         {retracedFile(out, i), "Filament_Not_Backtracked_Filament_BB_20_" + suffix}};
            for (const auto& f : files) {
                EXPECT_EQ(readWholeFile(f.file).rfind("<marker_set name=\"" + f.setName + "\">\n", 0), 0u) << f.file;
                const PointList points = readMarkers(f.file);
                ASSERT_EQ(points.size(), expected.size()) << f.file;
                for (std::size_t k = 0; k < points.size(); ++k) {
                    // The expected coordinates are whole numbers and must match with no tolerance.
                    EXPECT_EQ(points[k].xCor, expected[k].xCor) << f.file << " point " << k;
                    EXPECT_EQ(points[k].yCor, expected[k].yCor) << f.file << " point " << k;
                    EXPECT_EQ(points[k].zCor, expected[k].zCor) << f.file << " point " << k;
                }
            }
            // The smoothed file: the first and last points once more, smoothed X, the rows and sections kept.
            const PointList smoothed = readMarkers(smoothedFile(out, i));
            const std::vector<float> xs = smoothedXs(expected);
            // Five smoothed points for three traced ones: the first and last rows appear twice,
            // e.g. 70, 70, 91, 112, 112 when ascending.
            const std::vector<float> rows = {c.rows[0], c.rows[0], c.rows[1], c.rows[2], c.rows[2]};
            ASSERT_EQ(smoothed.size(), rows.size()) << c.word << " filament " << i;
            for (std::size_t k = 0; k < smoothed.size(); ++k) {
                EXPECT_EQ(smoothed[k].xCor, asWritten(xs[k])) << c.word << " filament " << i << " point " << k;
                EXPECT_EQ(smoothed[k].yCor, rows[k]) << c.word << " filament " << i << " point " << k;
                EXPECT_EQ(smoothed[k].zCor, z) << c.word << " filament " << i << " point " << k;
            }
        }
        // Six seeds give filament files 0 to 5 only.
        EXPECT_FALSE(fs::exists(tracedFile(out, 6)));
    }
}

// A bundle denser than the tracer's overlap and divergence limits, seeded at the start of its rows:
// phase 2 repairs many filaments, and every file stays inside the map and in step with its smoothed form.
TEST(SkelmarDenseBundle, RepairsKeepEveryFilamentInsideTheMapInBothDirections) {
    const DirectionCase cases[] = {{"Ascending", 1}, {"Descending", -1}};
    for (const DirectionCase& c : cases) {
        TempDir dir;
        // Seeds sit four rows in from the row a trace starts at: row 4 for ascending, and row 315
        // (the last row is 319) for descending.
        const std::string seedRow = c.direction == 1 ? "4" : "315";
        const ProgramRun phantom = runProgram(
            "phantom", {"--size", "128", "320", "64", "--filaments", "--planes", "2", "--filament-spacing", "5",
                        "--noise", "1.2", "--seed-row", seedRow, "--seeds-out", dir.file("seeds.cmm"),
                        dir.file("dense.mrc")});
        ASSERT_EQ(phantom.exitStatus, 0) << phantom.output;
        const int seedCount = static_cast<int>(readMarkers(dir.file("seeds.cmm")).size());
        ASSERT_GT(seedCount, 20);
        const std::string out = dir.file("out");
        fs::create_directory(out);
        const ProgramRun run =
            runProgram("skelmar", {dir.file("dense.mrc"), dir.file("seeds.cmm"), out, "1", "2", c.word, "x"});
        ASSERT_EQ(run.exitStatus, 0) << c.word;
        EXPECT_TRUE(endsWith(run.output, "Iteration 4 Completes\nfinished\n")) << c.word;
        EXPECT_EQ(run.output.find("Can not open"), std::string::npos) << c.word;

        int repaired = 0;
        for (int i = 0; i < seedCount; ++i) {
            const std::string head = readWholeFile(retracedFile(out, i)).substr(0, 60);
            // Only the first 60 characters, where the marker set line begins, are searched; a
            // repaired filament's set name contains backtracked_Filament_BB(10)_.
            if (head.find("backtracked_Filament_BB(10)_") != std::string::npos) ++repaired;
            const PointList retraced = readMarkers(retracedFile(out, i));
            const PointList smoothed = readMarkers(smoothedFile(out, i));
            ASSERT_FALSE(retraced.empty()) << c.word << " filament " << i;
            // The smoothed file holds two points more than the retraced one, or three when the
            // retraced count is 1 more than a multiple of 20: 21 retraced points give 24 smoothed,
            // and 30 give 32.
            const std::size_t extra = retraced.size() % 20 == 1 ? 3 : 2;
            ASSERT_EQ(smoothed.size(), retraced.size() + extra) << c.word << " filament " << i;
            // Smoothing must keep both ends in X and Y, as with the repeated first and last rows
            // in the hand-made map test.
            EXPECT_EQ(smoothed.front().xCor, retraced.front().xCor) << c.word << " filament " << i;
            EXPECT_EQ(smoothed.front().yCor, retraced.front().yCor) << c.word << " filament " << i;
            EXPECT_EQ(smoothed.back().xCor, retraced.back().xCor) << c.word << " filament " << i;
            EXPECT_EQ(smoothed.back().yCor, retraced.back().yCor) << c.word << " filament " << i;
            for (const Coordinate& point : retraced) {
                EXPECT_TRUE(point.xCor >= 0 && point.xCor <= 127) << c.word << " filament " << i;
                EXPECT_TRUE(point.yCor >= 0 && point.yCor <= 319) << c.word << " filament " << i;
                // Z may reach 63.5, half a voxel past the last section 63, while X and Y must stay
                // within 0 to 127 and 0 to 319.
                EXPECT_TRUE(point.zCor >= 0 && point.zCor <= 63.5f) << c.word << " filament " << i;
            }
        }
        EXPECT_GT(repaired, 0) << c.word;
    }
}

struct SeedCase {
    const char* name;
    PointList seeds;
    std::string planeLines;
};

TEST_F(SkelmarProgram, HandlesFewSeedsAndThePlaneSplit) {
    // Covers zero to three seeds and the Z gap rule. Seeds 8 voxels apart in Z (24 and 32) share a
    // plane and print no plane line, while seeds 8.5 apart (24 and 32.5) split and print "Seed
    // Plane: 0 0".
    const SeedCase cases[] = {
        {"no seed", {}, ""},
        {"one seed", {{32, 64, 24}}, ""},
        {"two seeds", {{51, 64, 24}, {32, 64, 24}}, ""},
        {"three seeds on one plane", {{68, 64, 24}, {14, 64, 24}, {32, 64, 24}}, ""},
        {"a gap of exactly eight voxels stays in the plane", {{14, 64, 24}, {32, 64, 32}}, ""},
        {"a wider gap splits the planes", {{14, 64, 24}, {32, 64, 32.5f}}, "Seed Plane: 0 0\n"},
    };
    for (const SeedCase& c : cases) {
        // The case's index, taken from its pointer difference within the array, names a separate
        // output folder, e.g. run-5 for the last case.
        const std::string out = dir.file(std::string("run-") + std::to_string(&c - cases));
        fs::create_directory(out);
        writeSeedFile(seedFile(), c.seeds);
        const ProgramRun run = runSkelmar("Ascending", out);
        ASSERT_EQ(run.exitStatus, 0) << c.name << "\n" << run.output;
        EXPECT_TRUE(endsWith(run.output, linesFromSeedSorting(c.planeLines))) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("Can not open"), std::string::npos) << c.name << "\n" << run.output;
        // One traced, retraced and smoothed file per seed, and none at the index one past the
        // last; with no seed, even index 0 must be absent.
        const int count = static_cast<int>(c.seeds.size());
        for (int i = 0; i < count; ++i) {
            EXPECT_TRUE(fs::exists(tracedFile(out, i))) << c.name << " " << i;
            EXPECT_TRUE(fs::exists(retracedFile(out, i))) << c.name << " " << i;
            EXPECT_TRUE(fs::exists(smoothedFile(out, i))) << c.name << " " << i;
        }
        EXPECT_FALSE(fs::exists(tracedFile(out, count))) << c.name;
    }
}

TEST_F(SkelmarProgram, ASecondRunIntoTheSameFolderRewritesTheSameFiles) {
    writeSeedFile(seedFile(), handMadeSeeds());
    // The first run's eight smoothed files are kept to compare against the second run's.
    ASSERT_EQ(runSkelmar().exitStatus, 0);
    std::vector<std::string> first;
    for (int i = 0; i < 8; ++i) first.push_back(readWholeFile(smoothedFile(outputFolder(), i)));
    const ProgramRun second = runSkelmar();
    ASSERT_EQ(second.exitStatus, 0) << second.output;
    // Equal contents after the second run show the files were replaced, not appended to.
    for (int i = 0; i < 8; ++i) EXPECT_EQ(readWholeFile(smoothedFile(outputFolder(), i)), first[i]) << i;
}

TEST_F(SkelmarProgram, UnusedArgumentsMayHoldAnyText) {
    writeSeedFile(seedFile(), {{32, 64, 24}, {51, 64, 24}});
    const std::string plain = dir.file("plain");
    const std::string odd = dir.file("odd");
    fs::create_directory(plain);
    fs::create_directory(odd);
    const ProgramRun a = runProgram("skelmar", {mapFile(), seedFile(), plain, "4", "0.5", "Ascending", "c"});
    // The fourth, fifth and seventh arguments differ as text, including words and an empty string,
    // yet the retraced and smoothed files must be identical.
    const ProgramRun b = runProgram("skelmar", {mapFile(), seedFile(), odd, "four", "half", "Ascending", ""});
    ASSERT_EQ(a.exitStatus, 0);
    ASSERT_EQ(b.exitStatus, 0);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(readWholeFile(retracedFile(plain, i)), readWholeFile(retracedFile(odd, i)));
        EXPECT_EQ(readWholeFile(smoothedFile(plain, i)), readWholeFile(smoothedFile(odd, i)));
    }
}

TEST_F(SkelmarProgram, MoreThanFourHundredSeedsAreTraced) {
    PointList seeds;
    for (int k = 0; k < 450; ++k)
        seeds.push_back({static_cast<float>(14 + k % 60), 100, static_cast<float>(24 + k / 60)});
    writeSeedFile(seedFile(), seeds);
    const ProgramRun run = runSkelmar();
    ASSERT_EQ(run.exitStatus, 0) << run.output.substr(0, 2000);
    // Index 449 is the last of the 450 seeds.
    EXPECT_TRUE(fs::exists(smoothedFile(outputFolder(), 449)));
    EXPECT_TRUE(endsWith(run.output, "Iteration 4 Completes\nfinished\n"));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;  // {map}, {seeds} and {out} stand for the fixture's files
    std::string expectedOutput;          // a part of standard output
    bool foldersCreated;
};

TEST_F(SkelmarProgram, EveryFailureEndsWithStatusOne) {
    // The second seed lies at X 140, past the map's 96 voxels along X; the error numbers it 2,
    // counting from 1.
    writeSeedFile(seedFile(), {{32, 64, 24}, {140, 64, 24}});
    // foldersCreated tells whether the run made the filaments_traced and finals_filament_smoothed
    // subfolders: not with six arguments, but yes when the map or a seed fails, so these folders
    // exist before the map is read.
    const FailureCase cases[] = {
        {"six arguments", {"{map}", "{seeds}", "{out}", "1", "2", "Ascending"}, "ERROR: Not enough arguments\n", false},
        {"a map that cannot be opened",
         {"{missing}", "{seeds}", "{out}", "1", "2", "Ascending", "x"},
         "Can not open binary input file ",
         true},
        {"a seed outside the map",
         {"{map}", "{seeds}", "{out}", "1", "2", "Ascending", "x"},
         "ERROR: seed point 2 of the seed file (x=140 y=64 z=24) lies outside the map\n",
         true},
    };
    for (const FailureCase& c : cases) {
        const std::string out = dir.file(std::string("failure-") + std::to_string(&c - cases));
        fs::create_directory(out);
        std::vector<std::string> arguments;
        // Placeholders in braces are replaced by the fixture's paths, {missing} by a map file that
        // is never written; every other argument passes unchanged.
        for (const std::string& argument : c.arguments) {
            if (argument == "{map}") arguments.push_back(mapFile());
            else if (argument == "{missing}") arguments.push_back(dir.file("missing.mrc"));
            else if (argument == "{seeds}") arguments.push_back(seedFile());
            else if (argument == "{out}") arguments.push_back(out);
            else arguments.push_back(argument);
        }
        const ProgramRun run = runProgram("skelmar", arguments);
        EXPECT_EQ(run.exitStatus, 1) << c.name;
        EXPECT_NE(run.output.find(c.expectedOutput), std::string::npos) << c.name << "\n" << run.output;
        EXPECT_EQ(run.output.find("Sorting Seed Points"), std::string::npos) << c.name;
        EXPECT_EQ(fs::exists(out + "/filaments_traced/"), c.foldersCreated) << c.name;
        EXPECT_EQ(fs::exists(out + "/finals_filament_smoothed/"), c.foldersCreated) << c.name;
        EXPECT_FALSE(fs::exists(tracedFile(out, 0))) << c.name;
    }
}

TEST_F(SkelmarProgram, AMissingOutputFolderFailsAtTheFirstMarkerFile) {
    writeSeedFile(seedFile(), {{32, 64, 24}});
    const std::string missing = dir.file("no-such-folder");
    const ProgramRun run = runSkelmar("Ascending", missing);
    EXPECT_EQ(run.exitStatus, 1);
    // The run gets as far as tracing and fails only at the first file it writes, filament 0's
    // traced file, without creating the folder.
    EXPECT_NE(run.output.find("Tracing start"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Can not open output file " + tracedFile(missing, 0) + "\n"), std::string::npos)
        << run.output;
    EXPECT_FALSE(fs::exists(missing));
}

TEST_F(SkelmarProgram, AMissingSeedFileEndsTheRunWithStatusOne) {
    // SetUp writes only phantom-seeds.cmm, so seeds.cmm does not exist here; the error follows the
    // dash line and a blank line.
    const ProgramRun run = runSkelmar();
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_TRUE(endsWith(run.output, "-------------------------------------------\n\nCan not open binary input file " +
                                         seedFile() + "\n"))
        << run.output;
    EXPECT_FALSE(fs::exists(tracedFile(outputFolder(), 0)));
}

}  // namespace
