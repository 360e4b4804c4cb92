#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <filesystem>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

const std::string markerFileComplete = "Writing data in CMM format is complete\n";

std::string replacedFirst(std::string text, const std::string& part, const std::string& by) {
    const std::size_t at = text.find(part);
    if (at != std::string::npos) text.replace(at, part.size(), by);
    return text;
}

// Maps of 104 x 160 x 8 voxels (one tile row) holding pillars along Y: one voxel wide in X and Z, at
// column 2 of a tile, so that just that tile finds a seed point on its averaged map, in both sections.
// Pillars 24 columns apart are unclustered (each point's only neighbour is its twin in the other
// section); pillars in adjacent tiles form a cluster.
TestMapHeader pillarMapHeader() {
    TestMapHeader header{.nx = 104, .ny = 160, .nz = 8};
    return header;
}

void writePillarMap(const std::string& path, const std::vector<int>& tiles,
                    const TestMapHeader& header = pillarMapHeader()) {
    writeTestMap(path, header, [tiles](int x, int, int z) {
        for (int tile : tiles)
            if (x == 8 * tile + 2 && z == 3) return 1.0f;
        return 0.0f;
    });
}

// What dovrine decides for one traced list: the best segment it reports, the segments whose files it
// writes (<list>_<segment>_.cmm) and what its tracing prints before "Phase-1 completed.".
struct TracedList {
    int bestSegment;
    std::vector<int> segments;
    std::string tracingMessages = "";
};

std::vector<std::string> segmentFileNames(const TracedList (&lists)[2]) {
    std::vector<std::string> names;
    for (int list = 0; list < 2; ++list)
        for (int segment : lists[list].segments)
            names.push_back(std::to_string(list) + "_" + std::to_string(segment) + "_.cmm");
    std::sort(names.begin(), names.end());
    return names;
}

// The console of a run: the map reading, the output folder with "/" and no line end, the averaging
// without the averaged map's writer, the detection up to its cluster count without any cluster file,
// then lists 0 and 1 (and no other) traced in turn, each segment file followed by the writer's line.
void expectDovrineConsole(const ProgramRun& run, const std::string& mapPath, const std::string& folder, int rows,
                          int clusterCount, const TracedList (&lists)[2]) {
    std::string expected = mapReadingLines(mapPath) + folder + "/Averaging along XZ Direction...\n"
                           "Make density non negative...\nAllocate memory for averaged map...\nAveraging Map...\n";
    for (int y = 0; y < rows; ++y) expected += "Average Slice: " + std::to_string(y) + "\n";
    const std::size_t detectionStart = run.output.find("Number of Grud along: ");
    const std::string clusterLine = "\nCluster size: " + std::to_string(clusterCount) + "\n";
    const std::size_t detectionEnd = run.output.find(clusterLine, detectionStart);
    ASSERT_NE(detectionEnd, std::string::npos) << run.output;
    expected += run.output.substr(detectionStart, detectionEnd + clusterLine.size() - detectionStart);
    for (const TracedList& list : lists) {
        expected += replacedFirst(tracingLines("0"), "Phase-1 completed.", list.tracingMessages + "Phase-1 completed.");
        expected += "Done, best segment:" + std::to_string(list.bestSegment) + "\n";
        for (std::size_t f = 0; f < list.segments.size(); ++f) expected += markerFileComplete;
    }
    EXPECT_EQ(run.output, expected);
}

struct PillarCase {
    const char* name;
    std::vector<int> tiles;
    int direction;
    int clusterCount;  // point lists of the detection, the unclustered one included
    TracedList lists[2];
};

void PrintTo(const PillarCase& c, std::ostream* out) { *out << c.name; }

class DovrineOnPillars : public ::testing::TestWithParam<PillarCase> {};

TEST_P(DovrineOnPillars, TracesListsZeroAndOneOnlyAndWritesOnlyTheirSegmentFiles) {
    const PillarCase& c = GetParam();
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, c.tiles);
    const std::string out = outputFolder(dir, "out");
    const std::string y = c.direction == 1 ? "20" : "140";
    const ProgramRun run = runProgram("dovrine", {mapPath, out, y, std::to_string(c.direction)});
    EXPECT_EQ(run.exitStatus, 0);
    expectDovrineConsole(run, mapPath, out, 160, c.clusterCount, c.lists);
    // Only segment files: no averaged map, no cluster file, no folder.
    EXPECT_EQ(fileNames(out), segmentFileNames(c.lists));
    for (const std::string& name : fileNames(out)) {
        const std::string segment = name.substr(2, name.size() - 2 - std::string("_.cmm").size());
        EXPECT_EQ(readWholeFile(out + "/" + name).rfind("<marker_set name=\"Filament_" + segment + "\">\n", 0), 0u)
            << name;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DovrineOnPillars,
    ::testing::Values(
        // Three unclustered pillars (6 points) outnumber the cluster of two (4 points): list 0.
        PillarCase{"UnclusteredPointsAreTheLargestList", {1, 4, 7, 10, 11}, 1, 2,
                   {{0, {1, 2, 3, 4, 5}}, {0, {1, 2, 3}}}},
        PillarCase{"UnclusteredPointsAreTheSecondList", {1, 7, 9, 10}, -1, 2, {{0, {1, 2, 3}}, {0, {1, 2, 3}}}},
        // Clusters of three and of two pillars and no unclustered point: the empty third list is not traced.
        PillarCase{"TheThirdListIsNotTraced", {4, 5, 8, 9, 10}, 1, 3, {{0, {1, 2, 3, 4, 5}}, {0, {1, 2, 3}}}},
        // One cluster and no unclustered point: list 1 is empty.
        PillarCase{"EmptyListAtPositionOne", {10, 11}, 1, 2, {{0, {1, 2, 3}}, {-1, {}}}},
        // Unclustered points only: the clustering returns one list, and list 1 is traced as an empty one.
        PillarCase{"OnlyUnclusteredPoints", {1, 4, 7}, -1, 1, {{0, {1, 2, 3, 4, 5}}, {-1, {}}}},
        // A map of zeros has no seed point: the clustering returns no list, and both are traced empty.
        PillarCase{"NoSeedPoint", {}, 1, 0, {{-1, {}}, {-1, {}}}}),
    [](const auto& info) { return std::string(info.param.name); });

// Clusters of three pillars (tiles 8 to 10, averaged columns from 61 on) and of two (tiles 4 and 5,
// averaged columns up to 47): the larger is list 0, the smaller list 1.
TEST(DovrineProgram, TracesTheLargerClusterAsListZero) {
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {4, 5, 8, 9, 10});
    const std::string out = outputFolder(dir, "out");
    ASSERT_EQ(runProgram("dovrine", {mapPath, out, "20", "1"}).exitStatus, 0);
    MRC reader;
    for (const std::string& name : fileNames(out)) {
        PointList points;
        captureStdout([&] { reader.readCoordinateFromCMMFile(points, out + "/" + name); });
        ASSERT_FALSE(points.empty()) << name;
        for (const Coordinate& point : points) {
            if (name[0] == '0') EXPECT_GE(point.xCor, 61) << name;
            else EXPECT_LE(point.xCor, 47) << name;
        }
    }
}

TEST(DovrineProgram, SeedsThatFallOutsideTheMapWithAVoxelSizeBelowOneInYAreEmptySegments) {
    // Voxel size 0.5 along Y and origin 0.7: row 0 lies at Y 0.7, which is cut to 0, that is row -1.
    TestMapHeader header = pillarMapHeader();
    header.yLength = 80;
    header.yOrigin = 0.7f;
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {10, 11}, header);
    const std::string out = outputFolder(dir, "out");
    const ProgramRun run = runProgram("dovrine", {mapPath, out, "0", "1"});
    EXPECT_EQ(run.exitStatus, 0);
    // The two seeds on row 0 give the first two segments, which have no point and no file.
    const TracedList lists[2] = {
        {2, {3}, "Seed point outside the map: 85 0.7 0\nSeed point outside the map: 88 0.7 0\n"}, {-1, {}}};
    expectDovrineConsole(run, mapPath, out, 160, 2, lists);
    EXPECT_EQ(fileNames(out), segmentFileNames(lists));
}

TEST(DovrineProgram, ArgumentsAfterTheFourthAreIgnored) {
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {1, 4, 7, 10, 11});
    const std::string plain = outputFolder(dir, "plain");
    const ProgramRun four = runProgram("dovrine", {mapPath, plain, "20", "1"});
    const std::string other = outputFolder(dir, "other");
    const ProgramRun more = runProgram("dovrine", {mapPath, other, "20", "1", "extra", "-1"});
    EXPECT_EQ(more.exitStatus, 0);
    EXPECT_EQ(replacedFirst(more.output, other + "/", plain + "/"), four.output);
    EXPECT_EQ(fileNames(other), fileNames(plain));
}

TEST(DovrineProgram, AppendsASeparatorToTheFolderAlsoWhenItEndsWithOne) {
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {10, 11});
    const std::string out = outputFolder(dir, "out");
    const ProgramRun run = runProgram("dovrine", {mapPath, out + "/", "20", "1"});
    EXPECT_EQ(run.exitStatus, 0);
    const std::string dashes = "-------------------------------------------\n\n";
    EXPECT_NE(run.output.find(dashes + out + "//Averaging along XZ Direction...\n"), std::string::npos)
        << run.output;
    EXPECT_EQ(fileNames(out), (std::vector<std::string>{"0_1_.cmm", "0_2_.cmm", "0_3_.cmm"}));
}

TEST(DovrineProgram, ThreeArgumentsPrintOnlyTheErrorLine) {
    const ProgramRun run = runProgram("dovrine", {"map.mrc", "out", "20"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "ERROR: Not enough args\n");
}

struct DovrineFailureCase {
    const char* name;
    std::vector<std::string> arguments;  // "MAP" and "OUT" stand for the fixture's paths
    std::string message;
    bool mapRead;
};

class DovrineFailure : public ::testing::TestWithParam<DovrineFailureCase> {};

TEST_P(DovrineFailure, EndsWithStatusOne) {
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {10, 11});
    std::vector<std::string> arguments;
    for (const std::string& word : GetParam().arguments)
        arguments.push_back(word == "MAP" ? mapPath : word == "OUT" ? outputFolder(dir, "out") : word);
    const ProgramRun run = runProgram("dovrine", arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Reading MRC file") != std::string::npos, GetParam().mapRead) << run.output;
    EXPECT_EQ(run.output.find("Averaging along XZ Direction"), std::string::npos) << run.output;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DovrineFailure,
    ::testing::Values(
        DovrineFailureCase{"DirectionWord", {"MAP", "OUT", "20", "down"}, "ERROR: Invalid direction 0:", false},
        DovrineFailureCase{"DirectionTwo", {"MAP", "OUT", "20", "2"}, "ERROR: Invalid direction 2:", false},
        DovrineFailureCase{"SlabBeyondTheLastRow", {"MAP", "OUT", "59", "1"}, "ERROR: Invalid Y index 59", true},
        DovrineFailureCase{"SlabBeforeTheFirstRow", {"MAP", "OUT", "100", "-1"}, "ERROR: Invalid Y index 100", true},
        DovrineFailureCase{"MissingMap", {"/nonexistent/map.mrc", "OUT", "20", "1"},
                           "Can not open binary input file /nonexistent/map.mrc\n", true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DovrineProgram, AMissingOutputFolderEndsTheRunAtTheFirstSegmentFile) {
    TempDir dir;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {1, 4, 7, 10, 11});
    const ProgramRun run = runProgram("dovrine", {mapPath, "/nonexistent", "20", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("Can not open output file /nonexistent/0_"), std::string::npos) << run.output;
}

}  // namespace
