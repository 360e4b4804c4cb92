#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "filament/WrittenFilamentFiles.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

const MarkerStyle style{"own", {{1, 0, 0}}, 30, true, "30.0"};

std::vector<std::uint32_t> bitsOf(const PointList& points) {
    std::vector<std::uint32_t> bits;
    for (const Coordinate& point : points)
        for (const float value : {point.xCor, point.yCor, point.zCor})
            bits.push_back(std::bit_cast<std::uint32_t>(value));
    return bits;
}

PointList readFromDisk(const std::string& path) {
    PointList points;
    EXPECT_EQ(appendMarkerFilePoints(points, path), std::nullopt) << path;
    return points;
}

// What a reader of the run gets: the kept points, or the disk's for a file that is not kept.
PointList readBack(const WrittenFilamentFiles& files, const std::string& path) {
    PointList points;
    if (!files.appendKeptPoints(path, points)) return readFromDisk(path);
    return points;
}

// Each write replaces the file; after each, the kept points must be the disk file's, bit for bit: the
// six significant digits of the text, NaN, infinities, signed zeros, values beyond a million and below
// the smallest normal float.
TEST(WrittenFilamentFiles, ServesTheLatestWriteAsTheDiskFileReads) {
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float infinity = std::numeric_limits<float>::infinity();
    const std::vector<PointList> writes = {
        {{1234.5678f, 2e6f, -0.5f}, {1.17549e-38f, 3.3333333f, 1e-40f}, {7, 8, 9}},
        {{nan, -infinity, -0.0f}, {3.4028235e38f, 0.1f, 65504.06f}},
        {},
        {{-1e-7f, 123456.78f, 0.30000001f}},
    };
    TempDir dir;
    const std::string path = dir.file("filament_backtracked_3.cmm");
    WrittenFilamentFiles files;
    for (const PointList& written : writes) {
        ASSERT_TRUE(files.write(path, written, style));
        std::filesystem::copy_file(path, dir.file("copy.cmm"), std::filesystem::copy_options::overwrite_existing);
        PointList served{{5, 5, 5}};
        ASSERT_TRUE(files.appendKeptPoints(path, served));
        PointList expected{{5, 5, 5}};
        const PointList disk = readFromDisk(dir.file("copy.cmm"));
        expected.insert(expected.end(), disk.begin(), disk.end());
        EXPECT_EQ(served.size(), written.size() + 1);
        EXPECT_EQ(bitsOf(served), bitsOf(expected));
    }
}

// A file that cannot be replaced (a folder now stands at its path) must not be served as it was.
TEST(WrittenFilamentFiles, AFileWhoseWriteFailedIsNotServed) {
    TempDir dir;
    const std::string path = dir.file("filament_smoothed_0.cmm");
    WrittenFilamentFiles files;
    ASSERT_TRUE(files.write(path, {{1, 2, 3}}, style));
    std::filesystem::remove(path);
    std::filesystem::create_directory(path);
    captureStdout([&] { EXPECT_FALSE(files.write(path, {{4, 5, 6}}, style, WriteFailure::Reported)); });
    PointList points;
    EXPECT_FALSE(files.appendKeptPoints(path, points));
    EXPECT_TRUE(points.empty());
}

// Files are kept by the stem and number of their names: names that share a number, a stem, or differ
// only by leading zeros or by the extension must each read as their own file.
TEST(WrittenFilamentFiles, EveryPathReadsAsItsOwnFile) {
    TempDir dir;
    const std::vector<std::string> names = {
        "a_1.cmm", "a_10.cmm", "b_1.cmm", "a_01.cmm", "a_001.cmm", "a.cmm", "1.cmm",
        "01.cmm",  "a_1.cmmx", "a_0.cmm", "a_00.cmm", "a_18446744073709551616.cmm"};
    WrittenFilamentFiles files;
    for (std::size_t k = 0; k < names.size(); ++k)
        ASSERT_TRUE(files.write(dir.file(names[k]), {{static_cast<float>(k), 0, 0}}, style)) << names[k];
    for (const std::string& name : names) {
        const PointList points = readBack(files, dir.file(name));
        const PointList disk = readFromDisk(dir.file(name));
        EXPECT_EQ(bitsOf(points), bitsOf(disk)) << name;
    }
}

}  // namespace
