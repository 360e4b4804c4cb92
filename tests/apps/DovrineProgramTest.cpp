#include <gtest/gtest.h>

#include <cstdlib>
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

// <0 or 1>_<digits>_.cmm
bool isSegmentFileOfListZeroOrOne(const std::string& name) {
    const std::string end = "_.cmm";
    if (name.size() <= 2 + end.size() || (name[0] != '0' && name[0] != '1') || name[1] != '_') return false;
    if (name.compare(name.size() - end.size(), end.size(), end) != 0) return false;
    const std::string digits = name.substr(2, name.size() - 2 - end.size());
    return digits.find_first_not_of("0123456789") == std::string::npos;
}

// Dovrine checked against the two-program pipeline on the same input: velquist writes the averaged
// map and the cluster files, halvesk traces cluster files 0 and 1 (an empty file for a list velquist
// had none for) on that averaged map.
class DovrineAgainstPipeline : public ::testing::Test {
protected:
    struct Runs {
        ProgramRun dovrine;
        ProgramRun velquist;
        ProgramRun halvesk;
    };

    Runs runAll(const std::string& mapPath, int yIndex, int direction) {
        const std::vector<std::string> leading = {std::to_string(yIndex), std::to_string(direction)};
        Runs runs;
        runs.dovrine = runProgram("dovrine", {mapPath, dovrineOut, leading[0], leading[1]});
        runs.velquist = runProgram("velquist", {mapPath, velquistOut, leading[0], leading[1]});
        std::vector<std::string> clusterFiles;
        for (int p = 0; p < 2; ++p) {
            std::string file = velquistOut + "/" + std::to_string(p) + "_.cmm";
            if (!std::filesystem::exists(file)) {
                file = dir.file("missing" + std::to_string(p) + ".cmm");
                writeWholeFile(file, "");
            }
            clusterFiles.push_back(file);
        }
        std::vector<std::string> arguments = {averagedMap(), halveskOut, leading[0], leading[1]};
        arguments.insert(arguments.end(), clusterFiles.begin(), clusterFiles.end());
        runs.halvesk = runProgram("halvesk", arguments);
        return runs;
    }

    std::string averagedMap() const { return velquistOut + "/dataset_4_averaged_XZ.mrc"; }

    // Velquist's console without its map writer and cluster files, then halvesk's tracing with a
    // completion line after every segment file, as the random-colour style prints it.
    std::string expectedDovrineOutput(const Runs& runs) const {
        std::string detection = runs.velquist.output;
        const std::size_t writerStart = detection.find("\nWriting Averaged MRC data to binary file: ");
        const std::size_t writerEnd = detection.find("writing complete\n", writerStart);
        detection.erase(writerStart, writerEnd + std::string("writing complete\n").size() - writerStart);
        while (detection.size() >= markerFileComplete.size() &&
               detection.compare(detection.size() - markerFileComplete.size(), markerFileComplete.size(),
                                 markerFileComplete) == 0)
            detection.erase(detection.size() - markerFileComplete.size());
        detection = replacedFirst(detection, velquistOut + "/Averaging", dovrineOut + "/Averaging");

        const std::string& traced = runs.halvesk.output;
        const std::size_t tracingStart = traced.find("-------------------------------------------\n\nTracing start");
        std::string tracing = traced.substr(tracingStart, traced.rfind("Program Finished\n") - tracingStart);
        for (int p = 1; p >= 0; --p) {
            const std::string done = "Done, best segment:";
            std::size_t at = 0;
            for (int seen = 0; seen <= p; ++seen) at = tracing.find(done, at) + done.size();
            const std::size_t lineEnd = tracing.find('\n', at) + 1;
            std::string completions;
            for (std::size_t f = 0; f < segmentFilesOf(p).size(); ++f) completions += markerFileComplete;
            tracing.insert(lineEnd, completions);
        }
        return detection + tracing;
    }

    std::vector<std::string> segmentFilesOf(int list) const {
        std::vector<std::string> names;
        for (const std::string& name : fileNames(halveskOut))
            if (name.rfind(std::to_string(list) + "_", 0) == 0) names.push_back(name);
        return names;
    }

    void expectDovrineMatchesPipeline(const Runs& runs) {
        ASSERT_EQ(runs.velquist.exitStatus, 0) << runs.velquist.output;
        ASSERT_EQ(runs.halvesk.exitStatus, 0) << runs.halvesk.output;
        EXPECT_EQ(runs.dovrine.exitStatus, 0);
        EXPECT_EQ(runs.dovrine.output, expectedDovrineOutput(runs));
        // Only segment files: no averaged map, no cluster file, no folder.
        EXPECT_EQ(fileNames(dovrineOut), fileNames(halveskOut));
        MRC reader;
        for (const std::string& name : fileNames(dovrineOut)) {
            EXPECT_TRUE(isSegmentFileOfListZeroOrOne(name)) << name;
            PointList dovrinePoints;
            PointList halveskPoints;
            reader.readCoordinateFromCMMFile(dovrinePoints, dovrineOut + "/" + name);
            reader.readCoordinateFromCMMFile(halveskPoints, halveskOut + "/" + name);
            ASSERT_EQ(dovrinePoints.size(), halveskPoints.size()) << name;
            for (std::size_t j = 0; j < dovrinePoints.size(); ++j) {
                EXPECT_EQ(dovrinePoints[j].xCor, halveskPoints[j].xCor) << name << " " << j;
                EXPECT_EQ(dovrinePoints[j].yCor, halveskPoints[j].yCor) << name << " " << j;
                EXPECT_EQ(dovrinePoints[j].zCor, halveskPoints[j].zCor) << name << " " << j;
            }
            const std::string segment = name.substr(2, name.size() - 2 - std::string("_.cmm").size());
            EXPECT_EQ(readWholeFile(dovrineOut + "/" + name).rfind("<marker_set name=\"Filament_" + segment + "\">\n", 0),
                      0u)
                << name;
        }
    }

    int markersIn(const std::string& clusterFile) const {
        PointList points;
        MRC reader;
        reader.readCoordinateFromCMMFile(points, velquistOut + "/" + clusterFile);
        return static_cast<int>(points.size());
    }

    TempDir dir;
    const std::string dovrineOut = outputFolder(dir, "dovrine");
    const std::string velquistOut = outputFolder(dir, "velquist");
    const std::string halveskOut = outputFolder(dir, "halvesk");
};

class DovrineOnPhantom : public DovrineAgainstPipeline, public ::testing::WithParamInterface<int> {};

TEST_P(DovrineOnPhantom, TracesTheTwoLargestListsAsVelquistThenHalveskDo) {
    const std::string mapPath = dir.file("phantom.mrc");
    writePhantom(mapPath, {"--size", "128", "200", "96", "--seed", "5"});
    const int yIndex = GetParam() == 1 ? 10 : 189;
    const Runs runs = runAll(mapPath, yIndex, GetParam());
    expectDovrineMatchesPipeline(runs);
    EXPECT_TRUE(std::filesystem::exists(velquistOut + "/2_.cmm")) << "a third list, which dovrine does not trace";
    EXPECT_FALSE(segmentFilesOf(0).empty());
    EXPECT_FALSE(segmentFilesOf(1).empty());
}

INSTANTIATE_TEST_SUITE_P(Directions, DovrineOnPhantom, ::testing::Values(1, -1),
                         [](const auto& info) { return info.param == 1 ? "Ascending" : "Descending"; });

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

struct PillarCase {
    const char* name;
    std::vector<int> tiles;
    int direction;
    std::vector<int> clusterFileSizes;  // velquist's files 0_.cmm, 1_.cmm, ...
};

class DovrineOnPillars : public DovrineAgainstPipeline, public ::testing::WithParamInterface<PillarCase> {};

TEST_P(DovrineOnPillars, TracesListsZeroAndOneWhateverTheyHold) {
    const PillarCase& c = GetParam();
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, c.tiles);
    const Runs runs = runAll(mapPath, c.direction == 1 ? 20 : 140, c.direction);
    expectDovrineMatchesPipeline(runs);
    for (std::size_t i = 0; i < c.clusterFileSizes.size(); ++i)
        EXPECT_EQ(markersIn(std::to_string(i) + "_.cmm"), c.clusterFileSizes[i]) << i;
    EXPECT_FALSE(std::filesystem::exists(velquistOut + "/" + std::to_string(c.clusterFileSizes.size()) + "_.cmm"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DovrineOnPillars,
    ::testing::Values(
        // Three unclustered pillars (6 points) outnumber the cluster of two (4 points): list 0.
        PillarCase{"UnclusteredPointsAreTheLargestList", {1, 4, 7, 10, 11}, 1, {6, 4}},
        PillarCase{"UnclusteredPointsAreTheSecondList", {1, 7, 9, 10}, -1, {4, 4}},
        // One cluster and no unclustered point: list 1 is empty.
        PillarCase{"EmptyListAtPositionOne", {10, 11}, 1, {4}},
        // Unclustered points only: the clustering returns one list.
        PillarCase{"OnlyUnclusteredPoints", {1, 4, 7}, -1, {6}},
        // A map of zeros has no seed point: the clustering returns no list.
        PillarCase{"NoSeedPoint", {}, 1, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DovrineAgainstPipeline, SeedsThatFallOutsideTheMapWithAVoxelSizeBelowOneInYAreEmptySegments) {
    // Voxel size 0.5 along Y and origin 0.7: row 0 lies at Y 0.7, which is cut to 0, that is row -1.
    TestMapHeader header = pillarMapHeader();
    header.yLength = 80;
    header.yOrigin = 0.7f;
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {10, 11}, header);
    const Runs runs = runAll(mapPath, 0, 1);
    expectDovrineMatchesPipeline(runs);
    EXPECT_NE(runs.dovrine.output.find("minimum density: 0\nSeed point outside the map: 85 0.7 0\n"
                                       "Seed point outside the map: 88 0.7 0\nPhase-1 completed.\n"), std::string::npos)
        << runs.dovrine.output;
    EXPECT_FALSE(segmentFilesOf(0).empty());
}

TEST_F(DovrineAgainstPipeline, ArgumentsAfterTheFourthAreIgnored) {
    const std::string mapPath = dir.file("pillars.mrc");
    writePillarMap(mapPath, {1, 4, 7, 10, 11});
    const ProgramRun four = runProgram("dovrine", {mapPath, dovrineOut, "20", "1"});
    const std::string other = outputFolder(dir, "other");
    const ProgramRun more = runProgram("dovrine", {mapPath, other, "20", "1", "extra", "-1"});
    EXPECT_EQ(more.exitStatus, 0);
    EXPECT_EQ(replacedFirst(more.output, other + "/", dovrineOut + "/"), four.output);
    EXPECT_EQ(fileNames(other), fileNames(dovrineOut));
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
