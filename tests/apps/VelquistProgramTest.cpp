/*
 * Runs the velquist program as a child process and checks its exit status, its console text and
 * the files it leaves in the output folder. The arguments are the map path, the output folder, the
 * seed row Y and a direction of 1 or -1. The early-ending tests each cover one way a run can stop:
 * too few words, a bad direction, a seed row out of range, a map too small, or a missing folder.
 * Each shows from the printed lines how far the run got. Full runs on phantom maps check three
 * things: the averaged map passes the mrcfile validator, it arrives byte for byte through a FIFO,
 * and every cluster file holds seed points lying near a phantom membrane.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/apps/MembraneProgramRuns.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"
#include "tests/support/Words.h"

namespace {

// Only the dimensions are set; every other header field keeps the TestMapHeader default.
TestMapHeader mapOfSize(int nx, int ny, int nz) {
    TestMapHeader header;
    header.nx = nx;
    header.ny = ny;
    header.nz = nz;
    return header;
}

// The value varies along X, Y and Z, so no map written with it is flat.
float waves(int x, int y, int z) { return std::sin(0.3f * x + 0.1f * y) + std::cos(0.5f * z); }

std::string headLine(const std::string& path) {
    const std::string text = readWholeFile(path);
    // This takes text up to the first line end, or the whole file if there is none, since find
    // then gives npos and substr takes the rest.
    return text.substr(0, text.find('\n'));
}

// Runs the Python mrcfile validator on the map. The shell status is 0 only when validate returned
// true, and any other ending, a failed import included, counts as rejection.
bool acceptedByValidator(const std::string& mapPath) {
    const std::string command =
        "/usr/bin/python3 -c \"import mrcfile,sys; sys.exit(0 if mrcfile.validate(sys.argv[1]) else 1)\" " + mapPath +
        " > /dev/null";
    return std::system(command.c_str()) == 0;
}

TEST(VelquistProgram, TooFewArgumentsEndTheRunWithStatusOne) {
    // Three words are given where the program needs four (map, folder, Y, direction), so no files
    // are needed.
    const ProgramRun run = runProgram("velquist", {"map.mrc", "out", "40"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output, "ERROR: Not enough args\n");
}

class InvalidDirection : public testing::TestWithParam<const char*> {};

// The map file does not exist, so a map-reading error would come first if the map were read before
// the direction check. The output must be a single line that starts with the direction error.
TEST_P(InvalidDirection, IsRejectedBeforeTheMapIsRead) {
    TempDir dir;
    const ProgramRun run = runProgram("velquist", {dir.file("absent.mrc"), dir.path(), "120", GetParam()});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.output.rfind("ERROR: Invalid direction", 0), 0u) << run.output;
    EXPECT_EQ(timesFound(run.output, "\n"), 1u);
}

// Zero, two, minus two and a non-number are refused; the other tests pass only 1 and -1.
INSTANTIATE_TEST_SUITE_P(Words, InvalidDirection, testing::Values("0", "2", "-2", "up"));

struct SeedRowCase {
    const char* y;
    const char* direction;
    bool accepted;
};

// Lets gtest name a failing case by its two words instead of printing the struct's bytes.
void PrintTo(const SeedRowCase& c, std::ostream* out) { *out << "Y " << c.y << ", direction " << c.direction; }

class SeedRowLimits : public testing::TestWithParam<SeedRowCase> {};

// On a map of 120 rows the slab of 101 rows fits from Y 0 to 18 upward and from 101 to 119 downward.
TEST_P(SeedRowLimits, AreCheckedRightAfterTheMapIsRead) {
    const SeedRowCase& c = GetParam();
    TempDir dir;
    const std::string mapPath = dir.file("map.mrc");
    writeTestMap(mapPath, mapOfSize(16, 120, 16), waves);
    const ProgramRun run = runProgram("velquist", {mapPath, dir.path(), c.y, c.direction});
    if (c.accepted) {
        EXPECT_EQ(run.exitStatus, 0) << run.output;
        return;
    }
    // A refused row must come right after the lines printed while reading the map and before any
    // averaging.
    EXPECT_EQ(run.exitStatus, 1);
    const std::string reading = mapReadingLines(mapPath);
    EXPECT_EQ(run.output.substr(0, reading.size()), reading);
    EXPECT_EQ(run.output.substr(reading.size()).rfind("ERROR: Invalid Y index", 0), 0u) << run.output;
    EXPECT_EQ(run.output.find("Averaging"), std::string::npos);
}

// 4294967301 and -4294967291 both come to 5 modulo 2^32, and 18446744073709551621 comes to 5
// modulo 2^64, which is an accepted upward row. 4294967397 comes to 101, an accepted downward row.
// Each of them must still be refused.
INSTANTIATE_TEST_SUITE_P(Cases, SeedRowLimits,
                         testing::Values(SeedRowCase{"0", "1", true}, SeedRowCase{"18", "1", true},
                                         SeedRowCase{"19", "1", false}, SeedRowCase{"-1", "1", false},
                                         SeedRowCase{"101", "-1", true}, SeedRowCase{"119", "-1", true},
                                         SeedRowCase{"100", "-1", false}, SeedRowCase{"120", "-1", false},
                                         // Beyond the range of int: none may wrap into the map's rows.
                                         SeedRowCase{"4294967301", "1", false}, SeedRowCase{"-4294967291", "1", false},
                                         SeedRowCase{"4294967397", "-1", false},
                                         SeedRowCase{"18446744073709551621", "1", false}));

class MapTooSmall : public testing::TestWithParam<TestMapHeader> {};

// Each shape has X or Z of 7 with Y at 110, while 16 x 110 x 16 gets past this check in the next
// test. The error follows earlier output, hence the leading line end in the search.
TEST_P(MapTooSmall, IsRejectedBeforeTheAveraging) {
    TempDir dir;
    const std::string mapPath = dir.file("map.mrc");
    writeTestMap(mapPath, GetParam(), waves);
    const ProgramRun run = runProgram("velquist", {mapPath, dir.path(), "0", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_NE(run.output.find("\nERROR: The map has"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Averaging"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Shapes, MapTooSmall, testing::Values(mapOfSize(7, 110, 16), mapOfSize(16, 110, 7)));

TEST(VelquistProgram, MissingOutputFolderEndsTheRunAtTheAveragedMap) {
    TempDir dir;
    const std::string mapPath = dir.file("map.mrc");
    writeTestMap(mapPath, mapOfSize(16, 110, 16), waves);
    // The folder argument names a directory that does not exist. The map is read and averaged
    // first, and only opening the averaged map for writing fails.
    const ProgramRun run = runProgram("velquist", {mapPath, dir.file("absent"), "0", "1"});
    EXPECT_EQ(run.exitStatus, 1);
    const std::string message = "Can not open binary output file " + dir.file("absent") + "/dataset_4_averaged_XZ.mrc\n";
    ASSERT_GE(run.output.size(), message.size());
    EXPECT_EQ(run.output.substr(run.output.size() - message.size()), message);
    // With 110 rows the last slice is 109, so the averaging ran to its end before the failed open
    // stopped the run.
    EXPECT_NE(run.output.find("Average Slice: 109\n"), std::string::npos);
}

// Reads a FIFO to its end on a thread of its own, as a compressor fed by the program would.
class FifoReader {
public:
    // The thread starts at once. Opening a FIFO for reading blocks until some writer opens it, and
    // the read ends when the last writer closes it.
    explicit FifoReader(const std::string& path)
        : path_(path), thread_([this] {
              bytes_ = readWholeFile(path_);
              done_ = true;
          }) {}

    // Everything read. Should no writer have come, one opens and closes the FIFO so that the read ends.
    std::string finish() {
        // Each pass opens the FIFO for writing without blocking. This succeeds only while the
        // reader waits in its open, and the immediate close gives it end of file, so a run that
        // never opened the FIFO cannot hang the test.
        while (!done_) {
            const int descriptor = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK);
            if (descriptor >= 0) ::close(descriptor);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        thread_.join();
        return bytes_;
    }

private:
    std::string path_;
    std::string bytes_;
    // Set by the reader thread and polled by finish on the test thread, hence atomic.
    std::atomic<bool> done_{false};
    // Declared last so that path_, bytes_ and done_ are built before the constructor starts the
    // thread that uses them.
    std::thread thread_;
};

// The output folder of both runs has the same path, so that their console texts can be compared whole.
TEST(VelquistProgram, WritesTheAveragedMapIntoAFifoAsIntoARegularFile) {
    TempDir dir;
    const std::string mapPath = dir.file("phantom.mrc");
    writePhantom(mapPath, {"--size", "32", "112", "32"});
    const std::vector<std::string> arguments = {mapPath, outputFolder(dir, "out"), "5", "1"};
    const ProgramRun regular = runProgram("velquist", arguments);
    ASSERT_EQ(regular.exitStatus, 0) << regular.output;
    // Moving the first results aside lets the second run use the same folder path.
    std::filesystem::rename(dir.file("out"), dir.file("regular"));

    const std::string fifo = outputFolder(dir, "out") + "/dataset_4_averaged_XZ.mrc";
    // The FIFO takes the averaged map's file name, so the program opens it as its output. A FIFO
    // allows no seeking, so equal bytes mean the map reached it in order.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    const ProgramRun piped = runProgram("velquist", arguments);
    // Called only after the run has ended, so the reader has either taken the program's bytes or
    // is released by finish.
    const std::string copy = reader.finish();

    EXPECT_EQ(piped.exitStatus, 0);
    EXPECT_EQ(piped.output, regular.output);
    // EXPECT_TRUE keeps a mismatch report down to the byte count instead of printing two binary
    // strings.
    EXPECT_TRUE(copy == readWholeFile(dir.file("regular/dataset_4_averaged_XZ.mrc")))
        << "the copy of " << copy.size() << " bytes differs from the regular file";
    const std::vector<std::string> names = fileNames(dir.file("regular"));
    ASSERT_EQ(fileNames(dir.file("out")), names);
    ASSERT_GE(names.size(), 2u);  // the averaged map and at least one cluster file
    for (const std::string& name : names) {
        // The map in out went into the FIFO, so only the cluster files are compared.
        if (name == "dataset_4_averaged_XZ.mrc") continue;
        EXPECT_EQ(readWholeFile(dir.file("out/" + name)), readWholeFile(dir.file("regular/" + name))) << name;
    }
}

// One full run: seed row, direction, words after the folder, and text appended to the folder path.
struct PhantomCase {
    const char* name;
    int y;
    int direction;
    std::vector<std::string> extraArguments;  // after the output folder: a trailing "/", further words
    std::string folderSuffix;
};

class PhantomMembranes : public testing::TestWithParam<PhantomCase> {};

// A phantom of 128 x 160 x 96 voxels (voxel size 1) with two membrane sheets: the seed points of
// every cluster file lie on one of them, in the two seed rows.
TEST_P(PhantomMembranes, GiveClusterFilesOnTheMembranesAndAValidAveragedMap) {
    const PhantomCase& c = GetParam();
    TempDir dir;
    const std::string mapPath = dir.file("phantom.mrc");
    const std::string y = std::to_string(c.y);
    std::vector<PointList> membranes(2);
    MRC reader;
    for (int k = 0; k < 2; ++k) {
        const std::string membraneFile = dir.file("membrane" + std::to_string(k) + ".cmm");
        // Each phantom run with --cluster-membrane k also writes the markers of membrane k; the
        // map file is written anew on each pass.
        writePhantom(mapPath, {"--seed-row", y, "--clusters-out", membraneFile, "--cluster-membrane", std::to_string(k)});
        reader.readCoordinateFromCMMFile(membranes[k], membraneFile);
    }
    const std::string folder = outputFolder(dir, "out");
    // The folder path gets the case's suffix, and any extra words go after the direction.
    std::vector<std::string> arguments = {mapPath, folder + c.folderSuffix, y, std::to_string(c.direction)};
    arguments.insert(arguments.end(), c.extraArguments.begin(), c.extraArguments.end());
    const ProgramRun run = runProgram("velquist", arguments);
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    const std::string outputPrefix = folder + c.folderSuffix + "/";
    // The console must begin with the map-reading lines, then the prefix and the averaging line.
    // The prefix is the folder as passed plus "/", so a trailing separator gives a doubled one.
    EXPECT_EQ(run.output.rfind(mapReadingLines(mapPath) + outputPrefix + "Averaging along XZ Direction...\n", 0), 0u);
    EXPECT_NE(run.output.find("Writing Averaged MRC data to binary file: " + outputPrefix + "dataset_4_averaged_XZ.mrc\n"),
              std::string::npos);
    // Checked through the folder without the suffix, which names the same file.
    EXPECT_TRUE(acceptedByValidator(folder + "/dataset_4_averaged_XZ.mrc"));

    const std::vector<std::string> names = fileNames(folder);
    ASSERT_GE(names.size(), 3u);  // the averaged map and at least one cluster file per membrane
    // The map is expected last, and every other name is a cluster file numbered by rank from 0.
    EXPECT_EQ(names.back(), "dataset_4_averaged_XZ.mrc");
    const int clusterFiles = static_cast<int>(names.size()) - 1;
    EXPECT_EQ(timesFound(run.output, "Writing data in CMM format is complete\n"),
              static_cast<std::size_t>(clusterFiles));
    // Starts at SIZE_MAX so the first file passes; after that, each file may hold no more points
    // than the one before.
    std::size_t previousSize = SIZE_MAX;
    for (int rank = 0; rank < clusterFiles; ++rank) {
        const std::string file = folder + "/" + std::to_string(rank) + "_.cmm";
        // The marker set is named after the rank and the row two steps from the seed: 42 for seed
        // 40 upward, and 118 for seed 120 downward.
        EXPECT_EQ(headLine(file), "<marker_set name=\"Filament_" + std::to_string(rank) + "_" +
                                      std::to_string(c.y + 2 * c.direction) + "\">");
        PointList points;
        reader.readCoordinateFromCMMFile(points, file);
        ASSERT_FALSE(points.empty());
        EXPECT_LE(points.size(), previousSize);
        previousSize = points.size();
        for (const Coordinate& p : points) {
            // Seed points lie in the seed row or in the next row in the direction.
            EXPECT_TRUE(p.yCor == c.y || p.yCor == c.y + c.direction) << p.yCor;
            // Stays at 1e9, and so fails the check below, when no membrane point lies within 4 in
            // X.
            float nearestZ = 1e9f;
            for (const PointList& membrane : membranes)
                for (const Coordinate& m : membrane)
                    if (std::abs(m.xCor - p.xCor) <= 4) nearestZ = std::min(nearestZ, std::abs(m.zCor - p.zCor));
            EXPECT_LE(nearestZ, 8) << "point " << p.xCor << " " << p.zCor << " of " << file;
        }
    }
}

// The first case passes two extra words and the second a trailing "/", and both must succeed; the
// names label the cases.
INSTANTIATE_TEST_SUITE_P(Directions, PhantomMembranes,
                         testing::Values(PhantomCase{"Ascending", 40, 1, {"further", "words"}, ""},
                                         PhantomCase{"DescendingWithTrailingSeparator", 120, -1, {}, "/"}),
                         [](const testing::TestParamInfo<PhantomCase>& info) { return info.param.name; });

}  // namespace
