// Map reading, rejection of unusable maps and the map writer: the same in every program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <ostream>
#include <string>
#include <system_error>

#include "tests/mapcore/MapFixture.h"

namespace {

// Encodes a voxel's position in its value, with x in units, y in tens and z in hundreds, so (1, 2,
// 0) holds 21.
float positionCode(int x, int y, int z) { return static_cast<float>(x + 10 * y + 100 * z); }

TEST(MapReading, PlacesEachFileVoxelInItsCell) {
    TempDir dir;
    MRC map;
    TestMapHeader header{.nx = 3, .ny = 4, .nz = 2};
    loadTestMap(map, dir, header, positionCode);
    // The voxel at byte 1024 + 4 * 7 of the file is (1, 2, 0).
    const std::string bytes = readWholeFile(dir.file("map.mrc"));
    float seventh;
    // Index 7 is x + nx * y = 1 + 3 * 2, which shows that file order runs x fastest.
    std::memcpy(&seventh, bytes.data() + 1024 + 4 * 7, 4);
    EXPECT_EQ(map.cube(1, 2, 0), seventh);
    for (int z = 0; z < 2; ++z)
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 3; ++x) EXPECT_EQ(map.cube(x, y, z), positionCode(x, y, z));
}

TEST(MapReading, ReadsTheVoxelsAfterTheExtendedHeader) {
    TempDir dir;
    TestMapHeader header{.nx = 2, .ny = 2, .nz = 2};
    header.nsymbt = 80;
    // The 80 bytes of 0x7f lie between the header and the voxels. Reading from the wrong offset
    // would give values far from the position codes.
    writeTestMap(dir.file("map.mrc"), header, positionCode, std::vector<char>(80, '\x7f'));
    MRC map;
    captureStdout([&] { map.readMRCFile(dir.file("map.mrc")); });
    EXPECT_EQ(map.cube(0, 0, 0), 0);
    // (1,1,1) holds 1 + 10 + 100 = 111.
    EXPECT_EQ(map.cube(1, 1, 1), 111);
}

TEST(MapReading, MissingFileEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map;
    // The pattern lets .* absorb the temporary directory part of the path.
    EXPECT_FAILS_WITH(map.readMRCFile(dir.file("absent.mrc")), "Can not open binary input file .*absent");
}

// Offsets of the header words that a zero in TestMapHeader cannot reach: there a zero sampling or
// cell length stands for the extent along the axis.
constexpr int mxOffset = 28;
constexpr int myOffset = 32;
constexpr int mzOffset = 36;
constexpr int zLengthOffset = 48;

struct RejectedHeader {
    const char* name;
    void (*spoil)(TestMapHeader&);
    const char* reason;
    int zeroedWordOffset = -1;  // a header word written as 0 after the fields, where >= 0
};

// Names the row in a failure report instead of dumping its bytes.
void PrintTo(const RejectedHeader& row, std::ostream* out) { *out << row.name; }

// Leaves the default header as it is, for rows that spoil a header word by zeroing its raw bytes
// instead.
void keepFields(TestMapHeader&) {}

class MapRejection : public testing::TestWithParam<RejectedHeader> {};

TEST_P(MapRejection, EndsTheRunWithStatusOneNamingTheFile) {
    TempDir dir;
    TestMapHeader header;
    GetParam().spoil(header);
    // The voxel block always holds 4 x 4 x 4 voxels, whatever the header says.
    std::vector<char> bytes = testMapHeaderBytes(header);
    // Zeroing the raw word after serialisation reaches the file, whereas a zero in TestMapHeader
    // would be written as the extent.
    if (GetParam().zeroedWordOffset >= 0) std::fill_n(bytes.begin() + GetParam().zeroedWordOffset, 4, 0);
    // Resizing adds zeros after the header up to 64 floats. A header asking for more, such as nz =
    // 5 needing 320 voxel bytes against 256, or 4 extended-header bytes, finds the file short.
    bytes.resize(1024 + 4 * 64, 0);
    const std::string path = dir.file("bad.mrc");
    writeWholeFile(path, std::string(bytes.begin(), bytes.end()));
    MRC map;
    // The reason is a regular expression matched after the file name.
    EXPECT_FAILS_WITH(map.readMRCFile(path), std::string("Invalid map file .*bad.mrc: .*") + GetParam().reason);
}

// The infinite yLength and NaN zLength rows also expect "xLength" in the reason, so one message
// covers all three cell lengths. HugeExtents asks for a size far beyond the file and must still be
// reported as short.
INSTANTIATE_TEST_SUITE_P(
    UnusableHeaders, MapRejection,
    testing::Values(
        RejectedHeader{"ZeroColumns", [](TestMapHeader& h) { h.nx = 0; }, "nx, ny and nz"},
        RejectedHeader{"NegativeColumns", [](TestMapHeader& h) { h.nx = -4; }, "nx, ny and nz"},
        RejectedHeader{"ZeroRows", [](TestMapHeader& h) { h.ny = 0; }, "nx, ny and nz"},
        RejectedHeader{"NegativeRows", [](TestMapHeader& h) { h.ny = -4; }, "nx, ny and nz"},
        RejectedHeader{"ZeroSections", [](TestMapHeader& h) { h.nz = 0; }, "nx, ny and nz"},
        RejectedHeader{"NegativeSections", [](TestMapHeader& h) { h.nz = -4; }, "nx, ny and nz"},
        RejectedHeader{"ZeroColumnSampling", keepFields, "mx, my and mz", mxOffset},
        RejectedHeader{"NegativeColumnSampling", [](TestMapHeader& h) { h.mx = -1; }, "mx, my and mz"},
        RejectedHeader{"ZeroRowSampling", keepFields, "mx, my and mz", myOffset},
        RejectedHeader{"NegativeRowSampling", [](TestMapHeader& h) { h.my = -1; }, "mx, my and mz"},
        RejectedHeader{"ZeroSectionSampling", keepFields, "mx, my and mz", mzOffset},
        RejectedHeader{"NegativeSectionSampling", [](TestMapHeader& h) { h.mz = -1; }, "mx, my and mz"},
        RejectedHeader{"ZeroCellLength", keepFields, "xLength", zLengthOffset},
        RejectedHeader{"NegativeCellLength", [](TestMapHeader& h) { h.xLength = -3; }, "xLength"},
        RejectedHeader{"InfiniteCellLength",
                       [](TestMapHeader& h) { h.yLength = std::numeric_limits<float>::infinity(); }, "xLength"},
        RejectedHeader{"NanCellLength", [](TestMapHeader& h) { h.zLength = std::nanf(""); }, "xLength"},
        RejectedHeader{"ByteMode", [](TestMapHeader& h) { h.mode = 0; }, "mode 0"},
        RejectedHeader{"OtherByteOrder", [](TestMapHeader& h) { h.mode = 33554432; }, "mode 33554432"},
        RejectedHeader{"NegativeExtendedHeader", [](TestMapHeader& h) { h.nsymbt = -4; }, "nsymbt"},
        RejectedHeader{"ShortFile", [](TestMapHeader& h) { h.nz = 5; }, "shorter"},
        RejectedHeader{"ShortForItsExtendedHeader", [](TestMapHeader& h) { h.nsymbt = 4; }, "shorter"},
        RejectedHeader{"HugeExtents", [](TestMapHeader& h) { h.nx = h.ny = h.nz = 2000000000; }, "shorter"}),
    [](const testing::TestParamInfo<RejectedHeader>& info) { return std::string(info.param.name); });

TEST(MapReading, RejectsAFileShorterThanItsHeader) {
    TempDir dir;
    // 100 bytes, shorter than the 1024-byte header.
    writeWholeFile(dir.file("stub.mrc"), std::string(100, '\0'));
    MRC map;
    EXPECT_FAILS_WITH(map.readMRCFile(dir.file("stub.mrc")), "Invalid map file .*stub.mrc: .*shorter");
}

struct NonRegularPath {
    const char* name;
    void (*make)(const std::string& path);
};

class NonRegularMap : public testing::TestWithParam<NonRegularPath> {};

// Refused before it is opened; the alarm turns a read that waits for a FIFO's writer into a failure.
TEST_P(NonRegularMap, IsRefusedNamingTheFile) {
    TempDir dir;
    const std::string path = dir.file("odd.mrc");
    GetParam().make(path);
    MRC map;
    EXPECT_FAILS_WITH(
        {
            alarm(10);
            map.readMRCFile(path);
        },
        "Invalid map file .*odd.mrc: it is not a regular file");
}

INSTANTIATE_TEST_SUITE_P(
    PathsOfOtherTypes, NonRegularMap,
    testing::Values(NonRegularPath{"Directory", [](const std::string& p) { std::filesystem::create_directory(p); }},
                    NonRegularPath{"Fifo", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
                    NonRegularPath{"LinkToDirectory",
                                   [](const std::string& p) {
                                       std::filesystem::create_directory(p + ".d");
                                       std::filesystem::create_symlink(p + ".d", p);
                                   }}),
    [](const testing::TestParamInfo<NonRegularPath>& info) { return std::string(info.param.name); });

// A sysfs file is regular and announces a page of bytes, but yields only a line of text.
TEST(MapReading, RefusesAFileThatYieldsLessThanItsSize) {
    const std::string path = "/sys/devices/system/cpu/online";
    std::error_code failed;
    const std::uintmax_t announced = std::filesystem::file_size(path, failed);
    // Skips unless the file announces at least 1024 bytes but reads back fewer, the only case in
    // which this check can be reached.
    if (failed || announced < 1024 || readWholeFile(path).size() >= 1024)
        GTEST_SKIP() << path << " does not announce more bytes than it yields here";
    MRC map;
    EXPECT_FAILS_WITH(map.readMRCFile(path), "Invalid map file " + path + ": the 1024-byte header could not be read");
}

TEST(MapReading, FollowsALinkToARegularFile) {
    TempDir dir;
    TestMapHeader header{.nx = 2, .ny = 3, .nz = 2};
    writeTestMap(dir.file("map.mrc"), header, positionCode);
    // A link whose target is a regular map is read through to the voxels.
    std::filesystem::create_symlink(dir.file("map.mrc"), dir.file("link.mrc"));
    MRC map;
    captureStdout([&] { map.readMRCFile(dir.file("link.mrc")); });
    EXPECT_EQ(map.cube(1, 2, 1), positionCode(1, 2, 1));
}

TEST(MapWriting, UnwritablePathEndsTheRunWithStatusOne) {
    TempDir dir;
    MRC map;
    TestMapHeader header;
    loadTestMap(map, dir, header, positionCode);
    // The missing parent directory makes the open fail.
    EXPECT_FAILS_WITH(map.writeDataInMRCFormat(dir.file("missing/out.mrc")),
                      "Can not open binary output file .*missing/out.mrc");
}

}  // namespace
