/*
 * Checks the map reader and writer against python3-mrcfile through a helper script. The script
 * writes a map and dumps its header as text lines, each a field name followed by its values, and
 * dumps its voxels as raw bytes. The reader must print the matching description and place every
 * voxel bit for bit. The map it writes back must pass the script's check, with the same header
 * fields apart from nsymbt and the same voxel bytes.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

namespace {

using HeaderFields = std::map<std::string, std::vector<std::string>>;

const std::string interopScript = std::string(TEST_SOURCE_DIR) + "/tests/mapcore/interop.py";

int runPython(const std::string& arguments) {
    // The script's standard output is discarded, and only its exit status is used, 0 meaning
    // success. Arguments pass through the shell unquoted, so they must not contain spaces.
    const std::string command = "/usr/bin/python3 " + interopScript + " " + arguments + " > /dev/null";
    return std::system(command.c_str());
}

// The header as python3-mrcfile reads it: field name, then its values.
HeaderFields readFields(const std::string& path) {
    HeaderFields fields;
    std::istringstream lines(readWholeFile(path));
    std::string line;
    // Each line splits on whitespace: the first word is the field name and the rest are appended
    // to its values, so a repeated name collects all of their values.
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string name, value;
        words >> name;
        while (words >> value) fields[name].push_back(value);
    }
    return fields;
}

std::vector<float> readRawVoxels(const std::string& path) {
    const std::string bytes = readWholeFile(path);
    // Keeps only whole 4-byte floats and takes their bytes in the host's order.
    std::vector<float> voxels(bytes.size() / 4);
    std::memcpy(voxels.data(), bytes.data(), voxels.size() * 4);
    return voxels;
}

// The values as the map description prints them: ints as they are, floats in the stream's default format.
std::string asInts(const std::vector<std::string>& values, const char* separator = ",") {
    std::string text;
    // Joins without a leading separator, so {"3","4","2"} gives "3,4,2".
    for (std::size_t i = 0; i < values.size(); ++i) text += (i ? separator : "") + values[i];
    return text;
}

std::string asFloats(const std::vector<std::string>& values) {
    std::ostringstream text;
    // Parses each value as a float and reprints it with the stream defaults, so "1234.5678"
    // becomes 1234.57, as the reader prints floats.
    for (std::size_t i = 0; i < values.size(); ++i) text << (i ? "," : "") << std::stof(values[i]);
    return text.str();
}

std::string expectedDescription(const HeaderFields& f) {
    const std::vector<std::string>& stamp = f.at("machst");
    std::int32_t machineStamp = 0;
    // Rebuilds the stamp from its four byte values with the fourth as the most significant. For
    // example, bytes 68 65 0 0 give 65 * 256 + 68 = 16708.
    for (int i = 3; i >= 0; --i) machineStamp = machineStamp * 256 + std::stoi(stamp[i]);
    std::string map = f.at("map")[0];
    // Underscores in the dumped map word stand for spaces, which would otherwise split the word
    // into separate values.
    for (char& c : map)
        if (c == '_') c = ' ';
    // The labels and their order must follow the reader's description line by line. The extra
    // words are joined with spaces and end with a trailing space.
    return "nx, ny, nz: " + asInts(f.at("size")) + "\n" + "mode: " + asInts(f.at("mode")) + "\n" +
           "nxStart, nyStart, nzStart: " + asInts(f.at("start")) + "\n" +
           "mx, my, mz: " + asInts(f.at("sampling")) + "\n" +
           "xLength, yLength, zLength: " + asFloats(f.at("cell")) + "\n" +
           "alpha, beta, gamma: " + asFloats(f.at("angles")) + "\n" + "mapc, mapr, maps: " + asInts(f.at("axes")) +
           "\n" + "dMin, dMax, dMean: " + asFloats(f.at("statistics")) + "\n" + "ispg: " + asInts(f.at("ispg")) +
           "\n" + "nsymbt: " + asInts(f.at("nsymbt")) + "\n" + asInts(f.at("extra"), " ") + " \n" +
           "xOrigin, yOrigin, zOrigin: " + asFloats(f.at("origin")) + "\n" + "map: " + map + "\n" +
           "machineStamp: " + std::to_string(machineStamp) + "\n" + "rms: " + asFloats(f.at("rms")) + "\n" +
           "nlabl: " + asInts(f.at("nlabl")) + "\n" + "-------------------------------------------\n\n";
}

struct InteropCase {
    const char* name;
    int nx, ny, nz;
    const char* voxelSize;  // three values
    // origin, start and angles each hold three space-separated values, like voxelSize, and each
    // value reaches the script as its own argument.
    const char* origin;
    const char* start;
    const char* angles;
    int seed;
    // The bytes of extended header the script writes. The reader must step over them, and the map
    // written back carries none.
    int extendedHeaderBytes;
};

class MapInterop : public ::testing::TestWithParam<InteropCase> {
protected:
    TempDir dir;
};

TEST_P(MapInterop, MapOfPythonMrcfileIsReadAndWrittenBackAsAValidEqualMap) {
    const InteropCase& c = GetParam();
    const std::string input = dir.file("python.mrc");
    const std::string arguments = "write " + input + " " + std::to_string(c.nx) + " " + std::to_string(c.ny) +
                                  " " + std::to_string(c.nz) + " " + c.voxelSize + " " + c.origin + " " + c.start +
                                  " " + c.angles + " " + std::to_string(c.seed) + " " +
                                  std::to_string(c.extendedHeaderBytes);
    ASSERT_EQ(runPython(arguments), 0) << "python3-mrcfile could not write the map";
    const HeaderFields written = readFields(input + ".header");
    const std::vector<float> voxels = readRawVoxels(input + ".raw");
    ASSERT_EQ(voxels.size(), static_cast<std::size_t>(c.nx) * c.ny * c.nz);
    // Confirms the script really wrote the extended header, so the reader's skipping of it is
    // exercised.
    ASSERT_EQ(written.at("nsymbt")[0], std::to_string(c.extendedHeaderBytes));

    MRC map;
    // The whole printout is compared, banner included.
    const std::string description = captureStdout([&] { map.readMRCFile(input); });
    EXPECT_EQ(description, "\nReading MRC file: " + input + "\n" + expectedDescription(written));

    ASSERT_TRUE(map.cube.hasShape(c.nx, c.ny, c.nz));
    std::int64_t differing = 0;
    for (int z = 0; z < c.nz; ++z)
        for (int y = 0; y < c.ny; ++y)
            for (int x = 0; x < c.nx; ++x) {
                // Indexes the raw voxels in file order with x fastest. The size_t casts keep the
                // product from overflowing int.
                const float expected =
                    voxels[x + static_cast<std::size_t>(c.nx) * (y + static_cast<std::size_t>(c.ny) * z)];
                // Voxels are compared bitwise. Only the first difference is reported, so a
                // wholesale mismatch gives one message while differing still counts them all.
                if (std::memcmp(&map.cube(x, y, z), &expected, 4) != 0 && differing++ == 0)
                    ADD_FAILURE() << "first differing voxel " << x << " " << y << " " << z << ": "
                                  << map.cube(x, y, z) << " instead of " << expected;
            }
    EXPECT_EQ(differing, 0);

    const std::string output = dir.file("suite.mrc");
    captureStdout([&] { map.writeDataInMRCFormat(output); });
    ASSERT_EQ(runPython("describe " + output), 0) << "python3-mrcfile finds the written map invalid";
    // Every field except nsymbt must survive the round trip unchanged.
    HeaderFields expected = written;
    expected["nsymbt"] = {"0"};  // the extended header is not written back
    EXPECT_EQ(readFields(output + ".header"), expected);
    // The voxel bytes must match the script's dump of the input exactly.
    EXPECT_EQ(readWholeFile(output + ".raw"), readWholeFile(input + ".raw"));
}

// The cases cover right angles with no extended header, skewed angles with 160 bytes of extended
// header, and a larger map with a 120 degree angle. Each test takes its name from the name field.
INSTANTIATE_TEST_SUITE_P(
    Maps, MapInterop,
    ::testing::Values(InteropCase{"Small", 6, 7, 5, "1.5 2.25 0.75", "10.5 -20 3.25", "-3 4 7", "90 90 90", 42, 0},
                      InteropCase{"AnglesAndExtendedHeader", 17, 9, 12, "1.2 1.2 1.2", "-0.5 1000.25 7", "5 -6 0",
                                  "80 95 100", 7, 160},
                      InteropCase{"Longer", 40, 33, 21, "3.5 0.9 2", "0 0 -12.125", "0 100 -40", "90 90 120", 3,
                                  0}),
    [](const ::testing::TestParamInfo<InteropCase>& info) { return std::string(info.param.name); });

}  // namespace
