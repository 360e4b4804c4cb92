// The averaged map file that Velquist writes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "tests/membrane/VelquistMaps.h"

namespace {

// Checks the averaged map file that averageAlongXZDirection writes into a folder prefix under the
// fixed name dataset_4_averaged_XZ.mrc. The file must be a 1024-byte header followed by float
// voxels with x fastest. Header words are copied from the input except the density statistics,
// which describe the averaged voxels, and the extended header length, which is zero. The file must
// pass an outside MRC validator, and a file that can not be opened or written ends the run with
// status 1. wordAt reads a value of type T at a byte offset without alignment demands.
template <typename T>
T wordAt(const std::string& bytes, int offset) {
    T value;
    std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

// A header that an MRC2014 validator accepts, with an extended header that the reader skips.
TestMapHeader validatedHeader() {
    TestMapHeader header = mapOfSize(14, 23, 12);
    header.xLength = 28;
    header.nxStart = 2;
    header.xOrigin = 3.5f;
    header.rms = 1234.5f;  // describes the input only
    header.extra[3] = 20140;  // nversion
    header.extra[7] = 77;
    // The 40 matches the 40 bytes of 'e' given as the extended header in SetUp, so the reader has
    // to skip them to reach the voxels.
    header.nsymbt = 40;
    header.ispg = 1;
    return header;
}

// The values run from -3.5 to 6.5, so the input holds negative voxels; for (1, 1, 1), 15 % 11 = 4
// gives 0.5.
float rampDensity(int x, int y, int z) { return static_cast<float>((x * 7 + y * 3 + z * 5) % 11) - 3.5f; }

class AveragedMapFile : public testing::Test {
protected:
    // The prefix ends in a slash because the output name is appended to it; standard output of
    // reading and averaging is kept for the statistics test.
    void SetUp() override {
        const std::string input = dir.file("input.mrc");
        writeTestMap(input, validatedHeader(), rampDensity, std::vector<char>(40, 'e'));
        inputBytes = readWholeFile(input);
        output = captureStdout([&] {
            map.readMRCFile(input);
            map.averageAlongXZDirection(averaged, dir.path() + "/");
        });
        fileBytes = readWholeFile(dir.file("dataset_4_averaged_XZ.mrc"));
    }

    TempDir dir;
    MRC map, averaged;
    std::string inputBytes, output, fileBytes;
};

TEST_F(AveragedMapFile, HoldsTheHeaderAndTheAveragedVoxelsInFileOrder) {
    // 14 * 23 * 12 = 3864 voxels of 4 bytes after the header, with no room for an extended header.
    ASSERT_EQ(fileBytes.size(), 1024u + 4u * 14 * 23 * 12);
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 14; ++x)
                ASSERT_EQ(wordAt<float>(fileBytes, 1024 + 4 * (x + 14 * (y + 23 * z))), averaged.cube(x, y, z));
}

TEST_F(AveragedMapFile, CopiesTheInputWordsButStatisticsAndExtendedHeaderLength) {
    // Compares the byte range [from, to) of output and input.
    const auto sameBytes = [&](int from, int to) {
        return fileBytes.compare(from, to - from, inputBytes, from, to - from) == 0;
    };
    // Bytes 76 to 88 hold dmin, dmax and dmean, and 216 to 220 the rms, which the standard header
    // layout places there and which are checked separately.
    EXPECT_TRUE(sameBytes(0, 76));
    EXPECT_TRUE(sameBytes(88, 92));  // ispg
    EXPECT_EQ(wordAt<int>(fileBytes, 92), 0);  // no extended header is written
    EXPECT_TRUE(sameBytes(96, 216));  // extra, origin, map, machine stamp
    EXPECT_TRUE(sameBytes(220, 1024));  // nlabl, labels
}

TEST_F(AveragedMapFile, StatisticsDescribeTheAveragedVoxels) {
    // The start values are beyond any voxel, so the first voxel replaces both.
    float smallest = 1e30f, largest = -1e30f;
    double sum = 0;
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 14; ++x) {
                const float v = averaged.cube(x, y, z);
                smallest = std::min(smallest, v);
                largest = std::max(largest, v);
                sum += v;
            }
    // The mean is rounded to float before deviations are taken from it, since the header stores it
    // as a float.
    const float mean = static_cast<float>(sum) / static_cast<float>(14 * 23 * 12);
    double squares = 0;
    for (int z = 0; z < 12; ++z)
        for (int y = 0; y < 23; ++y)
            for (int x = 0; x < 14; ++x) {
                const double deviation = static_cast<double>(averaged.cube(x, y, z)) - mean;
                squares += deviation * deviation;
            }
    EXPECT_EQ(wordAt<float>(fileBytes, 76), smallest);
    EXPECT_GE(smallest, 0);
    EXPECT_EQ(wordAt<float>(fileBytes, 80), largest);
    EXPECT_EQ(wordAt<float>(fileBytes, 84), mean);
    EXPECT_EQ(wordAt<float>(fileBytes, 216), static_cast<float>(std::sqrt(squares / (14 * 23 * 12))));

    std::ostringstream printed;
    // The printed lines use default stream formatting, so the writer's figures must print the same
    // way to be found.
    printed << "Min Density: " << smallest << "\nMax Density: " << largest << "\nMean Density: " << mean << "\n";
    EXPECT_NE(output.find(printed.str()), std::string::npos);
}

TEST_F(AveragedMapFile, IsAcceptedByAnIndependentValidator) {
    // Exit status 0 only when mrcfile.validate returns true; a missing Python or mrcfile module
    // also fails the test.
    const std::string command = "/usr/bin/python3 -c \"import mrcfile,sys; sys.exit(0 if mrcfile.validate(sys.argv[1]) "
                                "else 1)\" " +
                                dir.file("dataset_4_averaged_XZ.mrc") + " > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

// A hand-made averaged map and the header statistics its file must carry.
struct HeaderWordsCase {
    const char* name;
    float voxels[4];  // of a 2 x 1 x 2 averaged map, in file order
    float dMin, dMax, dMean, rms;
};

void PrintTo(const HeaderWordsCase& c, std::ostream* out) { *out << c.name; }

class AveragedMapHeaderWords : public testing::TestWithParam<HeaderWordsCase> {};

// The averaged map is made by hand, so that every statistic of the header is known beforehand.
TEST_P(AveragedMapHeaderWords, DescribeTheVoxelsWritten) {
    const HeaderWordsCase& c = GetParam();
    TempDir dir;
    MRC map, averaged;
    // The loaded map serves only as the writer and as the source of the averaged map's header.
    loadVelquistMap(map, dir, mapOfSize(2, 1, 2), rampDensity);
    map.setMRCHeader(averaged);
    averaged.cube.allocate(2, 1, 2);
    const float* voxel = c.voxels;
    // Filled in file order, x inner and z outer, with y always 0.
    for (int z = 0; z < 2; ++z)
        for (int x = 0; x < 2; ++x) averaged.cube(x, 0, z) = *voxel++;
    const std::string path = dir.file("averaged.mrc");
    const std::string output = captureStdout([&] { map.writeAveragedMapInMRCFormat(path, averaged); });
    const std::string bytes = readWholeFile(path);
    // 2 * 1 * 2 voxels of 4 bytes give 16 bytes after the header.
    ASSERT_EQ(bytes.size(), 1024u + 16u);
    EXPECT_EQ(wordAt<float>(bytes, 76), c.dMin);
    EXPECT_EQ(wordAt<float>(bytes, 80), c.dMax);
    EXPECT_EQ(wordAt<float>(bytes, 84), c.dMean);
    EXPECT_EQ(wordAt<float>(bytes, 216), c.rms);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(wordAt<float>(bytes, 1024 + 4 * i), c.voxels[i]);
    std::ostringstream printed;
    printed << "Min Density: " << c.dMin << "\nMax Density: " << c.dMax << "\nMean Density: " << c.dMean << "\n";
    EXPECT_NE(output.find(printed.str()), std::string::npos) << output;
}

INSTANTIATE_TEST_SUITE_P(
    Maps, AveragedMapHeaderWords,
    testing::Values(
        // Deviations 2, 1, 0, 3 from the mean 3: rms sqrt(14 / 4).
        HeaderWordsCase{"Plain", {1, 2, 3, 6}, 1, 6, 3, 1.8708287477493286f},
        // The minimum keeps its start value; the rms is taken from the mean, not from the minimum.
        HeaderWordsCase{"AllAboveTheStartOfTheMinimum", {2e6f, 3e6f, 3e6f, 2e6f}, 1e6f, 3e6f, 2.5e6f, 5e5f}),
    [](const testing::TestParamInfo<HeaderWordsCase>& info) { return info.param.name; });

TEST(AveragedMapWriter, AFileThatCanNotBeWrittenEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map, averaged;
    loadVelquistMap(map, dir, mapOfSize(2, 2, 2), rampDensity);
    // The output name is a link to a device that is always full, so the open works but the writes
    // fail; the $ requires nothing printed after the message.
    fullDeviceLink(dir, "dataset_4_averaged_XZ.mrc");
    EXPECT_FAILS_WITH(map.averageAlongXZDirection(averaged, dir.path() + "/"),
                      "Can not write output file .*/dataset_4_averaged_XZ.mrc\n$");
}

TEST(AveragedMapWriter, MissingFolderEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map, averaged;
    loadVelquistMap(map, dir, mapOfSize(2, 2, 2), rampDensity);
    // The folder does not exist, so opening fails, and the message names a binary output file.
    EXPECT_FAILS_WITH(map.averageAlongXZDirection(averaged, dir.file("absent") + "/"),
                      "Can not open binary output file .*/absent/dataset_4_averaged_XZ.mrc");
}

}  // namespace
