/*
 * Runs the halvesk program as a subprocess and checks its exit status, its printed output and the
 * segment files it writes. The first fixture writes a small map in which the route each 21-row
 * step must take is known, plus a two-seed cluster file, before every test. The tests cover
 * argument counts, unreadable cluster inputs, seeds outside the map and failures that stop before
 * the finishing line. A second suite runs on phantom maps in both directions and compares
 * multi-cluster runs with single-cluster ones.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

// The worked example of the extension as a map: two membranes in sections 8 and 20 of a 64 x 160 x 30
// map (voxel size 1) made of single bright voxels at the columns each 21-row step must reach. The
// seed in row 5 gives the X values 10, 12, 14, 16, 30, 32, 34 and the seed in row 6 the values 10 to 16.
struct WorkedExample {
    static constexpr float bright = 10;

    // Returns bright only at one voxel per step and membrane: step k puts a voxel at row 26 + 21k
    // in section 8 and at row 27 + 21k in section 20. For example, step 1 puts X 14 at row 47 in
    // section 8 and X 12 at row 48 in section 20. Every other voxel is 0.
    static float density(int x, int y, int z) {
        const int lowSection[] = {12, 14, 16, 30, 32, 34, 36};  // rows 26, 47, ..., 152
        const int highSection[] = {11, 12, 13, 14, 15, 16, 17};  // rows 27, 48, ..., 153
        for (int step = 0; step < 7; ++step) {
            if (z == 8 && y == 26 + 21 * step && x == lowSection[step]) return bright;
            if (z == 20 && y == 27 + 21 * step && x == highSection[step]) return bright;
        }
        return 0;
    }

    static TestMapHeader header() {
        // Only the sizes are set; every other header field keeps its default.
        TestMapHeader h{.nx = 64, .ny = 160, .nz = 30};
        return h;
    }

    // Sorted along Y, the row-5 marker in section 8 comes first, so it becomes segment 0 and the
    // row-6 marker in section 20 becomes segment 1.
    static std::string clusterFile() {
        return "<marker_set name=\"cluster\">\n"
               "<marker id=\"0\" x=\"10\" y=\"6\" z=\"20\" r=\"1\" g=\"0\" b=\"0\" radius=\"1\"/>\n"
               "<marker id=\"1\" x=\"10\" y=\"5\" z=\"8\" r=\"1\" g=\"0\" b=\"0\" radius=\"1\"/>\n"
               "</marker_set>";
    }

    // Segment 0's good points (X 14, 16), then the reference's from position 2 on, moved to section 8.
    static std::string segmentFile(int segment = 0) {
        // The five markers all sit in section 8, chained by four links. The segment argument only
        // changes the marker set's name, for example Filament_1_123 for segment 1.
        const char* markers[] = {"x=\"14\" y=\"47\"", "x=\"16\" y=\"68\"", "x=\"17\" y=\"90\"", "x=\"18\" y=\"111\"",
                                 "x=\"19\" y=\"132\""};
        std::string text = "<marker_set name=\"Filament_" + std::to_string(segment) + "_123\">\n";
        for (int i = 0; i < 5; ++i)
            text += "<marker id=\"" + std::to_string(i) + "\" " + markers[i] +
                    " z=\"8\" r=\"1\" g=\"1\" b=\"0\" radius=\"35\"/>\n";
        for (int i = 0; i < 4; ++i)
            text += "<link id1=\"" + std::to_string(i) + "\" id2=\"" + std::to_string(i + 1) +
                    "\" r=\"1\" g=\"1\" b=\"0\" radius=\"30.0\"/>\n";
        return text + "</marker_set>";
    }
};

// SetUp writes the map and cluster file again before each test, so each test starts from the same
// inputs inside its own TempDir.
class HalveskProgram : public ::testing::Test {
protected:
    void SetUp() override {
        writeTestMap(mapPath, WorkedExample::header(), WorkedExample::density);
        writeWholeFile(clusterPath, WorkedExample::clusterFile());
    }

    ProgramRun halvesk(const std::vector<std::string>& arguments) { return runProgram("halvesk", arguments); }

    std::string argumentLines(const std::vector<std::string>& clusterFiles) {
        std::string lines;
        for (std::size_t i = 0; i < clusterFiles.size(); ++i)
            lines += "Argument " + std::to_string(5 + i) + " : " + clusterFiles[i] + "\n";
        return lines;
    }

    // dir must be declared before the paths below, because their initializers call dir.file and
    // members are built in declaration order.
    TempDir dir;
    const std::string mapPath = dir.file("map.mrc");
    const std::string clusterPath = dir.file("cluster.cmm");
    const std::string out = outputFolder(dir, "out");
};

TEST_F(HalveskProgram, WorkedExampleWritesSegmentZeroExtendedAlongSegmentOne) {
    const ProgramRun run = halvesk({mapPath, out, "0", "1", clusterPath});
    EXPECT_EQ(run.exitStatus, 0);
    // The expected text is, in order, start line, echoed clusters, map reading, the folder path
    // followed by a slash, tracing of the seed row, the best segment and the finishing line.
    EXPECT_EQ(run.output, "Program Running\n" + argumentLines({clusterPath}) + mapReadingLines(mapPath) + out + "/" +
                              tracingLines("0") + "Done, best segment:1\nProgram Finished\n");
    EXPECT_EQ(fileNames(out), std::vector<std::string>{"0_0_.cmm"});
    EXPECT_EQ(readWholeFile(out + "/0_0_.cmm"), WorkedExample::segmentFile());
}

// Unlike the failures in HalveskFailure, this error still ends with the Program Finished line, yet
// gives status 1.
TEST_F(HalveskProgram, ThreeArgumentsFailBetweenTheStartAndEndLines) {
    const ProgramRun run = halvesk({mapPath, out, "0"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "Program Running\nERROR: Not enough args\nProgram Finished\n");
}

// With no cluster file after the direction, the map is still read, but nothing is traced and no
// file is written.
TEST_F(HalveskProgram, FourArgumentsReadTheMapAndTraceNothing) {
    const ProgramRun run = halvesk({mapPath, out, "0", "-1"});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "Program Running\n" + mapReadingLines(mapPath) + out + "/Program Finished\n");
    EXPECT_TRUE(fileNames(out).empty());
}

TEST_F(HalveskProgram, EmptyAndUnreadableClusterFilesGiveNoReferenceAndNoFile) {
    const std::string empty = dir.file("empty.cmm");
    const std::string missing = dir.file("missing.cmm");
    writeWholeFile(empty, "");
    // Each cluster file is traced in its own pass. The empty file and the unreadable one each give
    // best segment -1 and no file. The third gives 2_0_.cmm, named by cluster index 2 and segment
    // 0.
    const ProgramRun run = halvesk({mapPath, out, "0", "1", empty, missing, clusterPath});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.output, "Program Running\n" + argumentLines({empty, missing, clusterPath}) +
                              mapReadingLines(mapPath) + out + "/Can not open binary input file " + missing + "\n" +
                              tracingLines("0") + "Done, best segment:-1\n" + tracingLines("0") +
                              "Done, best segment:-1\n" + tracingLines("0") + "Done, best segment:1\n" +
                              "Program Finished\n");
    EXPECT_EQ(fileNames(out), std::vector<std::string>{"2_0_.cmm"});
}

TEST_F(HalveskProgram, AFolderAsClusterFileIsReportedAsAMissingOneIs) {
    const std::string missing = dir.file("missing.cmm");
    const std::string folder = outputFolder(dir, "folder.cmm");
    const ProgramRun missingRun = halvesk({mapPath, out, "0", "1", missing, clusterPath});
    const ProgramRun folderRun = halvesk({mapPath, out, "0", "1", folder, clusterPath});
    EXPECT_EQ(folderRun.exitStatus, 0);
    EXPECT_NE(folderRun.output.find("Can not open binary input file " + folder + "\n"), std::string::npos)
        << folderRun.output;
    std::string expected = missingRun.output;
    // The search resumes past the inserted folder path, so a replacement is not matched again.
    for (std::size_t at = expected.find(missing); at != std::string::npos; at = expected.find(missing, at + folder.size()))
        expected.replace(at, missing.size(), folder);
    EXPECT_EQ(folderRun.output, expected);
}

// A bare marker with no colour or radius still counts as a seed. With one seed it becomes its own
// reference, and nothing is written.
TEST_F(HalveskProgram, ASingleSeedIsItsOwnReferenceAndWritesNothing) {
    const std::string single = dir.file("single.cmm");
    writeWholeFile(single, "<marker id=\"0\" x=\"10\" y=\"5\" z=\"8\"/>\n");
    const ProgramRun run = halvesk({mapPath, out, "0", "1", single});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("Done, best segment:0\n"), std::string::npos);
    EXPECT_TRUE(fileNames(out).empty());
}

TEST_F(HalveskProgram, ATrailingSlashIsDoubledAndTheYArgumentIsNotUsed) {
    // The third argument here is not a number, and the run still writes the same file as the
    // worked example.
    const ProgramRun run = halvesk({mapPath, out + "/", "no number", "1", clusterPath});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find(out + "//---"), std::string::npos);
    EXPECT_EQ(readWholeFile(out + "/0_0_.cmm"), WorkedExample::segmentFile());
}

TEST_F(HalveskProgram, SeedsOutsideTheMapKeepTheirPlaceAsEmptySegments) {
    const std::string foreign = dir.file("foreign.cmm");
    // Sorted along Y: the outside seeds come first and third, so the traced ones are segments 1 and 3.
    writeWholeFile(foreign,
                   "<marker id=\"0\" x=\"10\" y=\"6\" z=\"20\"/>\n<marker id=\"1\" x=\"10\" y=\"5\" z=\"8\"/>\n"
                   "<marker id=\"2\" x=\"70.5\" y=\"1\" z=\"8\"/>\n<marker id=\"3\" x=\"10\" y=\"5.5\" z=\"-3\"/>\n");
    const ProgramRun run = halvesk({mapPath, out, "0", "1", foreign});
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_NE(run.output.find("minimum density: 0\nSeed point outside the map: 70.5 1 8\n"
                              "Seed point outside the map: 10 5.5 -3\nPhase-1 completed.\n\nDone, best segment:3\n"),
              std::string::npos);
    // Segment 1 is the traced section-8 seed, so its file and marker set name carry 1.
    EXPECT_EQ(fileNames(out), std::vector<std::string>{"0_1_.cmm"});
    EXPECT_EQ(readWholeFile(out + "/0_1_.cmm"), WorkedExample::segmentFile(1));
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;  // "MAP", "OUT" and "CLUSTER" stand for the fixture's paths
    std::string message;
};

class HalveskFailure : public HalveskProgram, public ::testing::WithParamInterface<FailureCase> {};

// These failures exit with status 1 before the finishing line is printed, unlike the
// three-argument case.
TEST_P(HalveskFailure, EndsWithStatusOneAndNoFinishedLine) {
    std::vector<std::string> arguments;
    for (const std::string& word : GetParam().arguments)
        arguments.push_back(word == "MAP" ? mapPath : word == "OUT" ? out : word == "CLUSTER" ? clusterPath : word);
    const ProgramRun run = halvesk(arguments);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find(GetParam().message), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Program Finished"), std::string::npos);
}

// The lambda gives each case its name field as the test name.
INSTANTIATE_TEST_SUITE_P(
    Cases, HalveskFailure,
    ::testing::Values(
        FailureCase{"DirectionWord", {"MAP", "OUT", "0", "Ascending", "CLUSTER"}, "ERROR: Invalid direction 0:"},
        FailureCase{"DirectionTwo", {"MAP", "OUT", "0", "2", "CLUSTER"}, "ERROR: Invalid direction 2:"},
        FailureCase{"MissingMap", {"/nonexistent/map.mrc", "OUT", "0", "1"},
                    "Can not open binary input file /nonexistent/map.mrc\n"},
        FailureCase{"MissingOutputFolder", {"MAP", "/nonexistent", "0", "1", "CLUSTER"},
                    "Can not open output file /nonexistent/0_0_.cmm\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Only the output is checked here: no map reading line may appear before the direction error.
TEST_F(HalveskProgram, AnInvalidDirectionIsRejectedBeforeTheMapIsRead) {
    const ProgramRun run = halvesk({mapPath, out, "0", "0", clusterPath});
    EXPECT_EQ(run.output.find("Reading MRC file"), std::string::npos);
}

// The name of cluster 0's segment file under cluster number 1.
std::string underClusterOne(const std::string& name) { return std::string(1, '1').append(name, 1); }

// Phantom maps with two membranes; the cluster files hold points along one membrane at the seed row,
// near the end of the map the tracing starts from.
class HalveskOnPhantom : public ::testing::TestWithParam<int> {
protected:
    // Both calls write the same map path with the same seed, so the map is rewritten identically.
    // Only the cluster file written, for membrane k, differs. Ascending runs seed at row 4 and
    // descending runs at row 145 of the 150 rows.
    void SetUp() override {
        const std::string seedRow = GetParam() == 1 ? "4" : "145";
        for (int k = 0; k < 2; ++k)
            writePhantom(mapPath, {"--size", "128", "150", "96", "--seed", "5", "--seed-row", seedRow, "--clusters-out",
                                   clusters[k], "--cluster-membrane", std::to_string(k)});
    }

    ProgramRun halvesk(const std::string& folder, const std::vector<std::string>& clusterFiles) {
        // The Y argument is fixed at 75, and the direction is the test parameter, 1 or -1.
        std::vector<std::string> arguments = {mapPath, folder, "75", std::to_string(GetParam())};
        arguments.insert(arguments.end(), clusterFiles.begin(), clusterFiles.end());
        return runProgram("halvesk", arguments);
    }

    TempDir dir;
    const std::string mapPath = dir.file("phantom.mrc");
    const std::string clusters[2] = {dir.file("membrane0.cmm"), dir.file("membrane1.cmm")};
};

TEST_P(HalveskOnPhantom, SegmentFilesRunAlongYInTheDirectionWithinTheirSeedSection) {
    const std::string out = outputFolder(dir, "out");
    const ProgramRun run = halvesk(out, {clusters[0], clusters[1]});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    const std::vector<std::string> names = fileNames(out);
    // At least four files, with the first starting 0_ and the last 1_, show that both clusters
    // produced segments.
    ASSERT_GE(names.size(), 4u);
    EXPECT_EQ(names.front().substr(0, 2), "0_");
    EXPECT_EQ(names.back().substr(0, 2), "1_");
    MRC reader;
    for (const std::string& name : names) {
        PointList points;
        reader.readCoordinateFromCMMFile(points, out + "/" + name);
        ASSERT_FALSE(points.empty()) << name;
        for (std::size_t j = 1; j < points.size(); ++j) {
            // Every seed of a phantom cluster lies in one row, so all segments step through the same rows.
            EXPECT_EQ(points[j].yCor - points[j - 1].yCor, 21.0f * GetParam()) << name << " point " << j;
            EXPECT_EQ(points[j].zCor, points[0].zCor) << name << " point " << j;
        }
    }
}

TEST_P(HalveskOnPhantom, TwoClustersInOneRunTraceAsInTwoSingleClusterRuns) {
    const std::string both = outputFolder(dir, "both");
    const std::string first = outputFolder(dir, "first");
    const std::string second = outputFolder(dir, "second");
    ASSERT_EQ(halvesk(both, {clusters[0], clusters[1]}).exitStatus, 0);
    ASSERT_EQ(halvesk(first, {clusters[0]}).exitStatus, 0);
    ASSERT_EQ(halvesk(second, {clusters[1]}).exitStatus, 0);

    std::vector<std::string> expected;
    for (const std::string& name : fileNames(first)) {
        expected.push_back(name);
        EXPECT_EQ(readWholeFile(both + "/" + name), readWholeFile(first + "/" + name)) << name;
    }
    for (const std::string& name : fileNames(second)) {
        // The names from the single-cluster run of membrane 1 begin with 0, so each is renamed
        // under cluster 1 before being compared with the combined run.
        expected.push_back(underClusterOne(name));
        EXPECT_EQ(readWholeFile(both + "/" + underClusterOne(name)), readWholeFile(second + "/" + name)) << name;
    }
    // Sorting lets the expected list be compared with the folder listing, which is expected in
    // name order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(fileNames(both), expected);
    EXPECT_FALSE(fileNames(second).empty());
}

TEST_P(HalveskOnPhantom, TheSameFileTwiceGivesIdenticalFilesUnderBothClusterNumbers) {
    const std::string out = outputFolder(dir, "out");
    const ProgramRun run = halvesk(out, {clusters[0], clusters[0]});
    ASSERT_EQ(run.exitStatus, 0);
    // The first tracing shifts the phantom's negative densities; the second finds a minimum of 0.
    EXPECT_EQ(run.output.find("minimum density: 0\n"), run.output.rfind("minimum density: "));
    std::size_t pairs = 0;
    for (const std::string& name : fileNames(out)) {
        // Only cluster-0 files are visited. Each must equal its cluster-1 twin, found by changing
        // the leading digit.
        if (name[0] != '0') continue;
        EXPECT_EQ(readWholeFile(out + "/" + name), readWholeFile(out + "/" + underClusterOne(name))) << name;
        ++pairs;
    }
    EXPECT_GT(pairs, 0u);
    // Twice the pair count means cluster 1 wrote exactly the twins and no extra files.
    EXPECT_EQ(fileNames(out).size(), 2 * pairs);
}

// The parameter names the tests Ascending for 1 and Descending for -1.
INSTANTIATE_TEST_SUITE_P(Directions, HalveskOnPhantom, ::testing::Values(1, -1),
                         [](const auto& info) { return info.param == 1 ? "Ascending" : "Descending"; });

}  // namespace
