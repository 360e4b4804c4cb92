// The map reading and description of Prennock, Velquist, Halvesk and Dovrine, and the round trip of
// their map writers.
#include <gtest/gtest.h>

#include "tests/mapcore/DescriptionText.h"
#include "tests/mapcore/MapFixture.h"

namespace {

// Varies along every axis with a fractional step in x, so a misplaced voxel changes the bytes
// written back.
float ramp(int x, int y, int z) { return static_cast<float>(x * 0.25f - y + z); }

TEST(CommonMapReading, PrintsBannerAndDescriptionWithoutHeading) {
    TempDir dir;
    MRC map;
    const std::string printed = loadTestMap(map, dir, describedHeader(), ramp);
    // The banner is a newline, then the path and a newline, then describedHeaderLines directly,
    // with no heading line.
    EXPECT_EQ(printed, "\nReading MRC file: " + dir.file("map.mrc") + "\n" + describedHeaderLines());
}

TEST(CommonMapReading, MapWordStopsAtTheFirstZeroByte) {
    TempDir dir;
    MRC map;
    TestMapHeader header;
    // Clearing the third byte of the map word should end the printed word there, leaving "MA".
    header.map[2] = '\0';
    const std::string printed = loadTestMap(map, dir, header, ramp);
    EXPECT_NE(printed.find("\nmap: MA\n"), std::string::npos);
}

TEST(CommonMapWriting, WritesBackTheFileItRead) {
    TempDir dir;
    MRC map;
    loadTestMap(map, dir, describedHeader(), ramp);
    const std::string out = dir.file("out.mrc");
    captureStdout([&] { map.writeDataInMRCFormat(out); });
    // Byte-for-byte equality means these writers keep the header they read, leaving dMin, dMax and
    // dMean untouched even though they do not match the ramp.
    EXPECT_EQ(readWholeFile(out), readWholeFile(dir.file("map.mrc")));
}

TEST(CommonMapWriting, WritesNoExtendedHeader) {
    TempDir dir;
    TestMapHeader header = describedHeader();
    header.nsymbt = 8;
    writeTestMap(dir.file("map.mrc"), header, ramp, std::vector<char>(8, 'e'));
    MRC map;
    captureStdout([&] { map.readMRCFile(dir.file("map.mrc")); });
    captureStdout([&] { map.writeDataInMRCFormat(dir.file("out.mrc")); });
    std::string expected = readWholeFile(dir.file("map.mrc"));
    // The expected file drops the 8 extended-header bytes after the 1024-byte header and holds 0
    // in the 4 bytes at offset 92, the nsymbt word.
    expected.erase(1024, 8);
    expected.replace(92, 4, std::string(4, '\0'));
    EXPECT_EQ(readWholeFile(dir.file("out.mrc")), expected);
}

}  // namespace
