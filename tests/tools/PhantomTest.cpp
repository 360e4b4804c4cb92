/*
 * Runs the phantom program as a separate process and checks what it writes. MapBytes reads the map
 * back by raw bytes, so header words, voxel statistics and file layout are checked apart from the
 * writer's own structures. The Phantom fixture gives each test a fresh temporary directory, passes
 * the output path as the last argument and expects exit status 0. markersOf and meanAtMarkers turn
 * marker file coordinates back into voxel indices, to check that seeds and cluster points land on
 * dense voxels. The command-line and memory tests expect exit status 1 instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

// A map file as the bytes say, read without the suite's own reader.
struct MapBytes {
    // The whole file. Header word n, counted from 1, takes bytes 4*(n-1) to 4*n-1.
    std::string bytes;

    std::int32_t intWord(int word) const { return word32<std::int32_t>(word); }
    float floatWord(int word) const { return word32<float>(word); }
    // Reads length bytes starting at the first byte of the given word.
    std::string text(int word, int length) const { return bytes.substr(4 * (word - 1), length); }
    // The first factor is widened before multiplying, so the product of the three axis sizes is
    // formed in 64 bits and 100000 cubed does not overflow.
    std::int64_t voxelCount() const { return static_cast<std::int64_t>(intWord(1)) * intWord(2) * intWord(3); }
    // Voxels start after the 1024-byte header plus the extended header length in word 24; a length
    // of 96 puts the first voxel at byte 1120.
    std::size_t firstVoxelByte() const { return 1024 + static_cast<std::size_t>(intWord(24)); }
    float voxel(int x, int y, int z) const {
        float v;
        // X varies fastest, then Y, then Z. In a 40x30x20 map, voxel (1,2,3) has index 1 + 40*(2 +
        // 30*3) = 3681.
        const std::int64_t index =
            x + static_cast<std::int64_t>(intWord(1)) * (y + static_cast<std::int64_t>(intWord(2)) * z);
        // memcpy reads the float without relying on the alignment of the string's buffer.
        std::memcpy(&v, bytes.data() + firstVoxelByte() + 4 * index, 4);
        return v;
    }
    std::vector<float> voxels() const {
        std::vector<float> values(static_cast<std::size_t>(voxelCount()));
        std::memcpy(values.data(), bytes.data() + firstVoxelByte(), values.size() * 4);
        return values;
    }

private:
    template <typename T>
    T word32(int word) const {
        T value;
        // The 4 bytes are taken in host byte order.
        std::memcpy(&value, bytes.data() + 4 * (word - 1), 4);
        return value;
    }
};

struct Marker {
    float x, y, z;
};

// The value of attribute key="..." on the line.
std::string attribute(const std::string& line, const std::string& key) {
    // The leading space makes the key match a whole attribute name, so "r" does not match the end
    // of a longer name.
    const std::size_t start = line.find(" " + key + "=\"");
    // A missing key gives an empty string, which makes std::stof throw in markersOf.
    if (start == std::string::npos) return "";
    // Skips the space, the key, the '=' and the opening quote.
    const std::size_t valueStart = start + key.size() + 3;
    return line.substr(valueStart, line.find('"', valueStart) - valueStart);
}

// The markers of a marker file, each line checked for the phantom's fixed colour and radius.
std::vector<Marker> markersOf(const std::string& text) {
    std::vector<Marker> markers;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // A starts-with test: lines such as the marker_set header and footer are skipped.
        if (line.rfind("<marker id=", 0) != 0) continue;
        // EXPECT rather than ASSERT, so every bad line is reported and its marker is still
        // collected.
        EXPECT_NE(line.find(" r=\"1\" g=\"0\" b=\"0\" radius=\"1\"/>"), std::string::npos) << line;
        markers.push_back({std::stof(attribute(line, "x")), std::stof(attribute(line, "y")),
                           std::stof(attribute(line, "z"))});
    }
    return markers;
}

class Phantom : public ::testing::Test {
protected:
    TempDir dir;

    // The program takes the map path as its last argument. The file is read back even when the run
    // failed, so the later checks report on whatever was written.
    MapBytes run(std::vector<std::string> arguments, const std::string& name = "map.mrc") {
        arguments.push_back(dir.file(name));
        const ProgramRun result = runProgram("phantom", arguments);
        EXPECT_EQ(result.exitStatus, 0) << result.output;
        return {readWholeFile(dir.file(name))};
    }
};

TEST_F(Phantom, DefaultMapHasTheSmallSizeAndAnMrc2014Header) {
    const MapBytes map = run({});
    // The default size is 128x160x96 float32 voxels after the 1024-byte header, with no extended
    // header.
    ASSERT_EQ(map.bytes.size(), 1024u + 4u * 128 * 160 * 96);
    // Expected words: sizes, mode 2, start 0, sampling equal to size, axis order 1 2 3, space
    // group 1, no extended header, version 20140 and no labels.
    const std::int32_t expectedInts[][2] = {{1, 128}, {2, 160}, {3, 96},  {4, 2},      {5, 0},  {6, 0},
                                            {7, 0},   {8, 128}, {9, 160}, {10, 96},    {17, 1}, {18, 2},
                                            {19, 3},  {23, 1},  {24, 0},  {28, 20140}, {56, 0}};
    for (const auto& [word, value] : expectedInts) EXPECT_EQ(map.intWord(word), value) << "word " << word;
    // Cell lengths equal the sizes, which means a voxel size of 1. The angles are 90 and the
    // origin is 0.
    const float expectedFloats[][2] = {{11, 128}, {12, 160}, {13, 96}, {14, 90}, {15, 90},
                                       {16, 90},  {50, 0},   {51, 0},  {52, 0}};
    for (const auto& [word, value] : expectedFloats)
        EXPECT_EQ(map.floatWord(static_cast<int>(word)), value) << "word " << word;
    EXPECT_EQ(map.text(53, 4), "MAP ");
    // Built with an explicit length because the expected bytes contain zeros, which would end a
    // plain C string.
    EXPECT_EQ(map.text(54, 4), std::string("\x44\x41\x00\x00", 4));
}

// The statistics are recomputed in double, the same way the writer does. Min and max must match
// exactly; mean and standard deviation must match within EXPECT_FLOAT_EQ's tolerance.
TEST_F(Phantom, HeaderStatisticsDescribeTheVoxels) {
    const MapBytes map = run({"--size", "40", "30", "20"});
    const std::vector<float> values = map.voxels();
    float low = values[0], high = values[0];
    double sum = 0;
    for (float v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
        sum += v;
    }
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (float v : values) squares += (v - mean) * (v - mean);
    EXPECT_EQ(map.floatWord(20), low);
    EXPECT_EQ(map.floatWord(21), high);
    EXPECT_FLOAT_EQ(map.floatWord(22), static_cast<float>(mean));
    EXPECT_FLOAT_EQ(map.floatWord(55),
                    static_cast<float>(std::sqrt(squares / static_cast<double>(values.size()))));
    EXPECT_LT(low, 0.0f) << "the offset and the noise give negative densities";
}

TEST_F(Phantom, GeometryOptionsReachTheHeader) {
    const MapBytes map = run({"--size", "30", "40", "50", "--voxel-size", "1.5", "2", "2.5", "--origin", "-10",
                              "20.5", "7", "--start", "3", "-4", "5"});
    const std::int32_t expectedInts[][2] = {{1, 30}, {2, 40}, {3, 50}, {5, 3},  {6, -4},
                                            {7, 5},  {8, 30}, {9, 40}, {10, 50}};
    for (const auto& [word, value] : expectedInts) EXPECT_EQ(map.intWord(word), value) << "word " << word;
    // Cell length is size times voxel size: 30*1.5 = 45, 40*2 = 80, 50*2.5 = 125.
    const float expectedFloats[][2] = {{11, 45}, {12, 80}, {13, 125}, {50, -10}, {51, 20.5f}, {52, 7}};
    for (const auto& [word, value] : expectedFloats)
        EXPECT_EQ(map.floatWord(static_cast<int>(word)), value) << "word " << word;

    // A single voxel-size value applies to all three axes: 10*3 = 30.
    const MapBytes cubic = run({"--size", "10", "10", "10", "--voxel-size", "3"}, "cubic.mrc");
    for (int word : {11, 12, 13}) EXPECT_EQ(cubic.floatWord(word), 30.0f);
}

TEST_F(Phantom, ExtendedHeaderLiesBetweenTheHeaderAndTheVoxels) {
    const std::vector<std::string> options = {"--size", "20", "24", "28"};
    std::vector<std::string> extended = options;
    extended.insert(extended.end(), {"--extended-header", "96"});
    const MapBytes plain = run(options, "plain.mrc");
    const MapBytes withExtension = run(extended, "extended.mrc");
    EXPECT_EQ(plain.intWord(24), 0);
    EXPECT_EQ(withExtension.intWord(24), 96);
    ASSERT_EQ(withExtension.bytes.size(), plain.bytes.size() + 96);
    // Bytes 0 to 91 are words 1 to 23. Word 24 (bytes 92 to 95) holds the extended header length
    // and differs.
    EXPECT_EQ(withExtension.bytes.substr(0, 92), plain.bytes.substr(0, 92)) << "the words before nsymbt";
    EXPECT_EQ(withExtension.text(27, 4), "MRCO") << "exttyp names a type";
    // Words 25 to 27 (bytes 96 to 107) include exttyp, so the comparison resumes at byte 108.
    EXPECT_EQ(withExtension.bytes.substr(108, 1024 - 108), plain.bytes.substr(108, 1024 - 108));
    // The voxels are shifted by the 96 extended-header bytes but are otherwise identical.
    EXPECT_EQ(withExtension.bytes.substr(1024 + 96), plain.bytes.substr(1024)) << "the same voxels";
}

TEST_F(Phantom, SameSeedGivesTheSameFilesAndAnotherSeedAnotherMap) {
    const std::vector<std::string> options = {"--size", "48", "64", "40", "--seeds-out", dir.file("s.cmm")};
    std::vector<std::string> first = options, second = options, other = options;
    first.insert(first.end(), {"--seed", "7"});
    second.insert(second.end(), {"--seed", "7"});
    other.insert(other.end(), {"--seed", "8"});
    const MapBytes a = run(first, "a.mrc");
    const std::string seedsA = readWholeFile(dir.file("s.cmm"));
    const MapBytes b = run(second, "b.mrc");
    // The seeds file is rewritten by the second run and must match the first byte for byte.
    EXPECT_EQ(readWholeFile(dir.file("s.cmm")), seedsA);
    const MapBytes c = run(other, "c.mrc");
    EXPECT_EQ(a.bytes, b.bytes);
    ASSERT_EQ(a.bytes.size(), c.bytes.size());
    // Bytes 0 to 75 are words 1 to 19, the geometry. Word 20 onward holds statistics that depend
    // on the voxels.
    EXPECT_EQ(a.bytes.substr(0, 76), c.bytes.substr(0, 76)) << "the geometry does not depend on the seed";
    EXPECT_NE(a.bytes.substr(1024), c.bytes.substr(1024));
}

TEST_F(Phantom, PythonMrcfileValidatesTheMap) {
    // Three option sets: the defaults, a non-cubic map with a negative start and filaments, and
    // sampling that differs from the size together with an extended header.
    for (const std::vector<std::string>& options : {std::vector<std::string>{},
                                                    {"--size", "33", "47", "29", "--voxel-size", "1.2", "--origin",
                                                     "5", "-6", "7", "--start", "-3", "2", "1", "--filaments"},
                                                    {"--size", "16", "16", "16", "--sampling", "32", "16", "24",
                                                     "--extended-header", "128"}}) {
        run(options);
        // The Python process exits 0 only when mrcfile.validate returns true. This needs python3
        // with mrcfile at /usr/bin; its output is discarded.
        const std::string command =
            "/usr/bin/python3 -c \"import mrcfile,sys; sys.exit(0 if "
            "mrcfile.validate(sys.argv[1]) else 1)\" " +
            dir.file("map.mrc") + " > /dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0);
    }
}

// Mean density of the voxels of the markers, found back from their map coordinates.
double meanAtMarkers(const MapBytes& map, const std::vector<Marker>& markers) {
    double sum = 0;
    for (const Marker& m : markers) {
        const float origin[3] = {map.floatWord(50), map.floatWord(51), map.floatWord(52)};
        int index[3];
        const float position[3] = {m.x, m.y, m.z};
        for (int axis = 0; axis < 3; ++axis) {
            // The voxel size comes from the header as cell length over sampling, so the sampling
            // tests exercise this path.
            const double voxelSize = map.floatWord(11 + axis) / map.intWord(8 + axis);
            index[axis] =
                static_cast<int>(std::lround((position[axis] - origin[axis]) / voxelSize)) - map.intWord(5 + axis);
            // Out-of-range indices would make voxel() read outside the file's voxels.
            EXPECT_GE(index[axis], 0);
            EXPECT_LT(index[axis], map.intWord(1 + axis));
        }
        sum += map.voxel(index[0], index[1], index[2]);
    }
    // With no markers this is 0/0, which is NaN, so callers assert that the list is not empty
    // first.
    return sum / static_cast<double>(markers.size());
}

TEST_F(Phantom, SeedsLieOnFilamentsAtTheSeedRow) {
    const MapBytes map = run({"--filaments", "--voxel-size", "2", "--origin", "10", "-20", "30", "--start", "4",
                              "0", "-2", "--seed-row", "33", "--seeds-out", dir.file("seeds.cmm")});
    const std::string text = readWholeFile(dir.file("seeds.cmm"));
    EXPECT_EQ(text.rfind("<marker_set name=\"seeds\">\n", 0), 0u);
    EXPECT_NE(text.find("</marker_set>"), std::string::npos);
    const std::vector<Marker> seeds = markersOf(text);
    ASSERT_GE(seeds.size(), 12u) << "a few planes of several filaments";
    // Seed row 33 times voxel size 2 plus the Y origin -20, with Y start 0, gives exactly 46.
    for (const Marker& seed : seeds) EXPECT_EQ(seed.y, 33 * 2 - 20);
    EXPECT_GT(meanAtMarkers(map, seeds), 1.2) << "filaments stand clearly above the noise";
}

TEST_F(Phantom, SamplingSetsTheCellLengthsAndKeepsTheVoxelSize) {
    const MapBytes map = run({"--size", "30", "40", "50", "--sampling", "60", "20", "75", "--voxel-size", "0.5", "1",
                              "2", "--origin", "3", "-4", "5", "--start", "2", "0", "-1", "--filaments", "--seed-row",
                              "25", "--seeds-out", dir.file("seeds.cmm")});
    const std::int32_t expectedInts[][2] = {{1, 30}, {2, 40}, {3, 50}, {8, 60}, {9, 20}, {10, 75}};
    for (const auto& [word, value] : expectedInts) EXPECT_EQ(map.intWord(word), value) << "word " << word;
    // Cell length is sampling times voxel size: 60*0.5 = 30, 20*1 = 20, 75*2 = 150. The size does
    // not enter.
    const float expectedFloats[][2] = {{11, 30}, {12, 20}, {13, 150}};
    for (const auto& [word, value] : expectedFloats)
        EXPECT_EQ(map.floatWord(static_cast<int>(word)), value) << "word " << word;
    const std::vector<Marker> seeds = markersOf(readWholeFile(dir.file("seeds.cmm")));
    ASSERT_FALSE(seeds.empty());
    // Row 25 times Y voxel size 1 plus the Y origin -4, with Y start 0, gives 21.
    for (const Marker& seed : seeds) EXPECT_EQ(seed.y, 25 * 1 - 4) << "Y voxel size: cell length 20 over sampling 20";
    EXPECT_GT(meanAtMarkers(map, seeds), 1.2) << "the markers find their voxels back through the sampling";
}

TEST_F(Phantom, ClusterPointsLieOnTheChosenMembrane) {
    for (const char* membrane : {"0", "1"}) {
        const MapBytes map = run({"--membranes", "--seed-row", "20", "--clusters-out", dir.file("clusters.cmm"),
                                  "--cluster-membrane", membrane});
        const std::vector<Marker> points = markersOf(readWholeFile(dir.file("clusters.cmm")));
        // The expected count is the default X size 128 divided by 8, which is 16.
        ASSERT_EQ(points.size(), 128u / 8);
        // With the default voxel size 1, origin 0 and start 0, the Y coordinate equals the seed
        // row.
        for (const Marker& point : points) EXPECT_EQ(point.y, 20);
        EXPECT_GT(meanAtMarkers(map, points), 1.5);
    }
}

// Largest density of the column (x, y) over all Z.
float columnMaximum(const MapBytes& map, int x, int y) {
    // Starts from z = 0, so the loop begins at 1.
    float best = map.voxel(x, y, 0);
    for (int z = 1; z < map.intWord(3); ++z) best = std::max(best, map.voxel(x, y, z));
    return best;
}

TEST_F(Phantom, FilamentsRunAlongYAndMembranesCutEveryColumn) {
    auto clean = [&](std::vector<std::string> extra) {
        // No noise and no offset: densities come only from the structures, and empty space is
        // exactly 0, which the check at 275 relies on.
        std::vector<std::string> options = {"--size", "64", "48", "96", "--noise", "0", "--offset", "0"};
        options.insert(options.end(), extra.begin(), extra.end());
        return options;
    };
    const std::string seedFile = dir.file("s.cmm"), clusterFile = dir.file("c.cmm");

    const MapBytes membranes = run(clean({"--membranes", "--seeds-out", seedFile}), "m.mrc");
    // Every (x, y) column must cross a membrane peak, so the membranes span the whole XY plane.
    for (int y = 0; y < 48; ++y)
        for (int x = 0; x < 64; ++x)
            ASSERT_GT(columnMaximum(membranes, x, y), 2.2f) << x << " " << y;  // 2.5 at most half a voxel off
    // With membranes alone the seed file has no markers.
    EXPECT_TRUE(markersOf(readWholeFile(seedFile)).empty());

    const MapBytes filaments = run(clean({"--filaments", "--seeds-out", seedFile}), "f.mrc");
    const std::vector<Marker> seeds = markersOf(readWholeFile(seedFile));
    ASSERT_FALSE(seeds.empty());
    // Each filament must show up in every Y row, within 4 voxels in X of its seed at the seed's Z.
    // The coordinates serve as indices because the defaults give voxel size 1, origin 0 and start
    // 0.
    for (const Marker& seed : seeds)
        for (int y = 0; y < 48; ++y) {
            float best = 0;
            for (int x = std::max(0, static_cast<int>(seed.x) - 4);
                 x <= std::min(63, static_cast<int>(seed.x) + 4); ++x)
                best = std::max(best, filaments.voxel(x, y, static_cast<int>(seed.z)));
            ASSERT_GT(best, 1.5f) << "filament at x " << seed.x << " z " << seed.z << " row " << y;
        }
    EXPECT_EQ(columnMaximum(filaments, 0, 0), 0.0f) << "no membrane";

    // With both kinds the filaments take the lower part of Z and the membranes the upper part.
    run(clean({"--seeds-out", seedFile, "--clusters-out", clusterFile}), "both.mrc");
    const std::vector<Marker> bothSeeds = markersOf(readWholeFile(seedFile));
    const std::vector<Marker> membranePoints = markersOf(readWholeFile(clusterFile));
    ASSERT_FALSE(bothSeeds.empty());
    ASSERT_FALSE(membranePoints.empty());
    // Every seed lies more than 15 units lower in Z than every membrane point.
    for (const Marker& seed : bothSeeds)
        for (const Marker& point : membranePoints) EXPECT_LT(seed.z + 15, point.z);
}

TEST(PhantomCommandLine, HelpAndErrors) {
    const ProgramRun help = runProgram("phantom", {"--help"});
    EXPECT_EQ(help.exitStatus, 0);
    // The help text must mention every option.
    for (const char* option :
         {"--size", "--voxel-size", "--origin", "--start", "--seed", "--filaments", "--membranes", "--noise",
          "--offset", "--seeds-out", "--seed-row", "--clusters-out", "--sampling", "--extended-header"})
        EXPECT_NE(help.output.find(option), std::string::npos) << option;

    TempDir dir;
    // In order: no path; only two size values, so the path is taken as the third; zero size;
    // negative voxel size; zero sampling; two sampling values; negative extended header; unknown
    // option; two paths; seed row beyond the default Y size 160; clusters requested with filaments
    // only; a path in a directory that does not exist.
    const std::vector<std::vector<std::string>> wrong = {
        {},
        {"--size", "10", "10", dir.file("a.mrc")},
        {"--size", "0", "10", "10", dir.file("a.mrc")},
        {"--voxel-size", "-1", dir.file("a.mrc")},
        {"--sampling", "16", "0", "16", dir.file("a.mrc")},
        {"--sampling", "16", "16", dir.file("a.mrc")},
        {"--extended-header", "-4", dir.file("a.mrc")},
        {"--bogus", dir.file("a.mrc")},
        {dir.file("a.mrc"), dir.file("b.mrc")},
        {"--seed-row", "500", dir.file("a.mrc")},
        {"--filaments", "--clusters-out", dir.file("c.cmm"), dir.file("a.mrc")},
        {dir.file("missing/a.mrc")},
    };
    for (const auto& arguments : wrong) EXPECT_EQ(runProgram("phantom", arguments).exitStatus, 1);
}

struct MemoryCase {
    const char* name;
    std::vector<std::string> size;
    // Address-space limit in bytes for the run.
    std::size_t addressSpace;  // 0: no limit of the test's own
};

// Lets googletest print a parameter by its name.
void PrintTo(const MemoryCase& c, std::ostream* out) { *out << c.name; }

class PhantomMemory : public testing::TestWithParam<MemoryCase> {
protected:
    void SetUp() override {
#ifdef __SANITIZE_ADDRESS__
        GTEST_SKIP() << "AddressSanitizer ends the run on an allocation it can not make instead of failing it";
#endif
    }
};

std::string lowerCase(std::string text) {
    // The cast to unsigned char keeps std::tolower defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// A map that can not be held is an error of the run as any other, not an abort.
TEST_P(PhantomMemory, AMapTooLargeForMemoryEndsTheRunWithStatusOne) {
    TempDir dir;
    std::vector<std::string> arguments = {"--size"};
    arguments.insert(arguments.end(), GetParam().size.begin(), GetParam().size.end());
    arguments.push_back(dir.file("map.mrc"));
    // A limit of 0 runs the program with no limit of the test's own.
    const ProgramRun run = GetParam().addressSpace == 0
                               ? runProgram("phantom", arguments)
                               : runProgramWithAddressSpaceLimit(GetParam().addressSpace, "phantom", arguments);
    EXPECT_EQ(run.exitStatus, 1);
    // No uncaught-exception termination message.
    EXPECT_EQ(run.errors.find("terminate called"), std::string::npos) << run.errors;
    // The message must start with the program's name.
    EXPECT_EQ(run.errors.rfind("phantom: ", 0), 0u) << run.errors;
    EXPECT_NE(lowerCase(run.errors).find("not enough memory"), std::string::npos) << run.errors;
    // A failed run must leave no map file behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("map.mrc")));
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, PhantomMemory,
    testing::Values(MemoryCase{"BeyondTheAddressRange", {"100000", "100000", "100000"}, 0},
                    // 1 GB of voxels against 256 MB of address space.
                    MemoryCase{"BeyondTheAddressSpaceLimit", {"1024", "1024", "256"}, std::size_t{256} << 20}),
    [](const testing::TestParamInfo<MemoryCase>& info) { return std::string(info.param.name); });

}  // namespace
