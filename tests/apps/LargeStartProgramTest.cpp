// The five programs on a phantom map whose X and Y starts lie 47 below the int limit, so that an index
// plus its start exceeds int from column and row 48 on.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "mapcore/MRC.h"
#include "tests/support/Console.h"
#include "tests/support/Programs.h"
#include "tests/support/TestMaps.h"

namespace {

namespace fs = std::filesystem;

constexpr int start = INT_MAX - 47;
// The origin brings the coordinates of the voxels near 0, where the six digits of a marker file hold
// them exactly; with origin 0 every coordinate of the map would be written as 2.14748e+09.
constexpr float origin = -2147483648.0f;
constexpr int nx = 96, ny = 320, nz = 64;
constexpr int seedRow = 160;

// The coordinates of the first and the last voxel of an axis (voxel size 1), summed without wrapping.
struct AxisBox {
    double first;
    double last;

    bool holds(double coordinate) const { return coordinate >= first && coordinate <= last; }
};

AxisBox axisBox(int axisStart, float axisOrigin, int extent) {
    const double first = static_cast<double>(std::int64_t{axisStart}) + static_cast<double>(axisOrigin);
    return {first, first + extent - 1};
}

const AxisBox xBox = axisBox(start, origin, nx);
const AxisBox yBox = axisBox(start, origin, ny);
const AxisBox zBox = axisBox(0, 0, nz);

PointList readMarkers(const std::string& file) {
    MRC reader;
    PointList points;
    captureStdout([&] { reader.readCoordinateFromCMMFile(points, file); });
    return points;
}

// Every marker file under the folder, at any depth.
std::vector<std::string> markerFilesUnder(const std::string& folder) {
    std::vector<std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.path().extension() == ".cmm") files.push_back(entry.path());
    return files;
}

// Every point of every marker file under the folder lies on the map.
void expectPointsOnTheMap(const std::string& folder) {
    const std::vector<std::string> files = markerFilesUnder(folder);
    EXPECT_FALSE(files.empty()) << folder;
    for (const std::string& file : files)
        for (const Coordinate& p : readMarkers(file))
            EXPECT_TRUE(xBox.holds(p.xCor) && yBox.holds(p.yCor) && zBox.holds(p.zCor))
                << file << ": " << p.xCor << " " << p.yCor << " " << p.zCor;
}

class LargeStartPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        const ProgramRun phantom = runProgram(
            "phantom", {"--size", std::to_string(nx), std::to_string(ny), std::to_string(nz), "--start",
                        std::to_string(start), std::to_string(start), "0", "--origin", "-2147483648",
                        "-2147483648", "0", "--seed-row", std::to_string(seedRow), "--seeds-out", seedFile(),
                        "--clusters-out", clusterFile(), mapFile()});
        ASSERT_EQ(phantom.exitStatus, 0) << phantom.output << phantom.errors;
    }

    std::string mapFile() const { return dir.file("map.mrc"); }
    std::string seedFile() const { return dir.file("seeds.cmm"); }
    std::string clusterFile() const { return dir.file("cluster.cmm"); }

    std::string freshFolder(const std::string& name) const {
        fs::create_directory(dir.file(name));
        return dir.file(name);
    }

    ProgramRun runSkelmar(const std::string& seeds, const std::string& folder) const {
        return runProgram("skelmar", {mapFile(), seeds, folder, "1", "2.5", "Ascending", "x"});
    }

    TempDir dir;
};

// A traced file starts with its seed; every point the trace reached lies near the X of the seed's
// voxel. (Near 2^31 floats lie 128 apart, so all seeds of this map fall in one voxel column.)
TEST_F(LargeStartPrograms, SkelmarTracesEveryFilamentNearItsSeedOnTheMap) {
    const std::string out = freshFolder("skelmar");
    const ProgramRun run = runSkelmar(seedFile(), out);
    ASSERT_EQ(run.exitStatus, 0) << run.output;

    MRC map;
    captureStdout([&] { map.readMRCFile(mapFile()); });
    const std::vector<std::string> traced = markerFilesUnder(out + "/filaments_traced");
    ASSERT_EQ(traced.size(), readMarkers(seedFile()).size());
    for (const std::string& file : traced) {
        const PointList filament = readMarkers(file);
        ASSERT_GE(filament.size(), 5u) << file;
        Index seedVoxel;
        map.getIndexFromCoordinate(filament[0].xCor, static_cast<int>(filament[0].yCor), filament[0].zCor, seedVoxel);
        const double seedVoxelX = static_cast<double>(std::int64_t{seedVoxel.xIndex} + start) + origin;
        for (std::size_t k = 1; k < filament.size(); ++k)
            EXPECT_LE(std::fabs(filament[k].xCor - seedVoxelX), 8) << file << " point " << k;
    }
    expectPointsOnTheMap(out);
}

TEST_F(LargeStartPrograms, PrennocksSeedsLieOnTheMapAndSkelmarTracesThem) {
    const std::string seeds = freshFolder("prennock");
    const ProgramRun found = runProgram("prennock", {mapFile(), seeds, "x", std::to_string(seedRow)});
    ASSERT_EQ(found.exitStatus, 0) << found.output;
    expectPointsOnTheMap(seeds);

    const std::string out = freshFolder("skelmar");
    const ProgramRun traced = runSkelmar(seeds + "/Seed_points_" + std::to_string(seedRow) + ".cmm", out);
    ASSERT_EQ(traced.exitStatus, 0) << traced.output;
    expectPointsOnTheMap(out);
}

TEST_F(LargeStartPrograms, MembraneProgramsWritePointsOnTheMap) {
    const std::string row = std::to_string(seedRow);
    const std::string clusters = freshFolder("velquist");
    const ProgramRun velquist = runProgram("velquist", {mapFile(), clusters, row, "1"});
    ASSERT_EQ(velquist.exitStatus, 0) << velquist.output;
    expectPointsOnTheMap(clusters);

    const std::string segments = freshFolder("halvesk");
    const ProgramRun halvesk = runProgram("halvesk", {mapFile(), segments, row, "1", clusterFile()});
    ASSERT_EQ(halvesk.exitStatus, 0) << halvesk.output;
    expectPointsOnTheMap(segments);

    const std::string combined = freshFolder("dovrine");
    const ProgramRun dovrine = runProgram("dovrine", {mapFile(), combined, row, "1"});
    ASSERT_EQ(dovrine.exitStatus, 0) << dovrine.output;
    expectPointsOnTheMap(combined);
}

}  // namespace
