// The windowed sum of squared densities that makes the averaged map.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include "membrane/AveragedMap.h"
#include "tests/membrane/VelquistMaps.h"

namespace {

// The averaging written as plainly as it is defined: both passes voxel by voxel, skipping the
// window positions outside the map.
VoxelArray<float> referenceAveraging(const VoxelArray<float>& density) {
    // Sums squares over an 11 by 11 window in X and Z (offsets -5 to 5) within each Y section into
    // work, then sums work over 21 sections (offsets -10 to 10) along Y. Window positions outside
    // the map add nothing, so voxels near a face get partial sums.
    const int nx = density.nx(), ny = density.ny(), nz = density.nz();
    VoxelArray<float> work, averaged;
    work.allocate(nx, ny, nz);
    averaged.allocate(nx, ny, nz);
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            for (int z = 0; z < nz; ++z) {
                averaged(x, y, z) = 0;
                work(x, y, z) = 0;
                // The adds run in single precision, with the z offset outer and the x offset
                // inner. Since the test compares bits, the tested passes must round each sum in
                // this same order.
                for (int zn = z - 5; zn <= z + 5; ++zn)
                    for (int xn = x - 5; xn <= x + 5; ++xn)
                        if (zn >= 0 && zn < nz && xn >= 0 && xn < nx)
                            work(x, y, z) = work(x, y, z) + density(xn, y, zn) * density(xn, y, zn);
            }
    // This pass reads work from up to ten sections on either side, so it can start only after
    // every section's first-pass sum is finished.
    for (int y = 0; y < ny; ++y)
        for (int x = 0; x < nx; ++x)
            for (int z = 0; z < nz; ++z)
                for (int yn = y - 10; yn <= y + 10; ++yn)
                    if (yn >= 0 && yn < ny) averaged(x, y, z) = averaged(x, y, z) + work(x, yn, z);
    return averaged;
}

// Densities over several orders of magnitude, so that the rounding of every sum depends on its order.
float randomDensity(std::mt19937& generator) {
    // Values in [-1, 4) are scaled by a power of two from 2^-6 to 2^6, so magnitudes run up to
    // just under 256.
    std::uniform_real_distribution<float> mantissa(-1.0f, 4.0f);
    std::uniform_int_distribution<int> exponent(-6, 6);
    return std::ldexp(mantissa(generator), exponent(generator));
}

bool sameBits(const VoxelArray<float>& a, const VoxelArray<float>& b) {
    // Compares the sizes, then the raw four bytes of every float, so 0 and -0 differ and a NaN
    // must match bit for bit.
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a.size()) * 4) == 0;
}

struct Shape {
    int nx, ny, nz;
};

class AveragingPasses : public testing::TestWithParam<Shape> {};

TEST_P(AveragingPasses, EqualThePlainLoopBitForBitOnRandomMaps) {
    const Shape shape = GetParam();
    // The seed comes from the shape, so each shape gets its own repeatable map; for example, 2 x 3
    // x 3 seeds with 2 * 10007 + 3 * 101 + 3 = 20320.
    std::mt19937 generator(static_cast<unsigned>(shape.nx * 10007 + shape.ny * 101 + shape.nz));
    VoxelArray<float> density;
    density.allocate(shape.nx, shape.ny, shape.nz);
    for (std::int64_t i = 0; i < density.size(); ++i) density.data()[i] = randomDensity(generator);

    VoxelArray<float> averaged;
    averaged.allocate(shape.nx, shape.ny, shape.nz);
    int sections = 0;
    // The callback must see sections 0, 1, 2, ... in order, with one call each.
    sumSquaresOverWindow(density, averaged, [&sections](int y) { EXPECT_EQ(y, sections++); });

    EXPECT_EQ(sections, shape.ny);
    EXPECT_TRUE(sameBits(averaged, referenceAveraging(density)));
}

// Z extents below one vector, between vector and block sizes, and with ragged ends; Y extents
// below, at and just above the Y window of 21 sections and its half, and many windows long;
// X extents narrower than the X window.
INSTANTIATE_TEST_SUITE_P(Shapes, AveragingPasses,
                         testing::Values(Shape{1, 1, 1}, Shape{2, 3, 3}, Shape{12, 23, 4}, Shape{3, 25, 7},
                                         Shape{13, 30, 37}, Shape{17, 22, 64}, Shape{9, 4, 101},
                                         Shape{5, 10, 9}, Shape{4, 11, 33}, Shape{11, 20, 8}, Shape{6, 21, 13},
                                         Shape{1, 50, 1}, Shape{2, 67, 35}),
                         [](const testing::TestParamInfo<Shape>& info) {
                             return std::to_string(info.param.nx) + "x" + std::to_string(info.param.ny) + "x" +
                                    std::to_string(info.param.nz);
                         });

// Every square is 9. An inner voxel's window holds 11 * 21 * 11 = 2541 voxels, giving 22869. A
// corner keeps 6 of the 11 positions in X and in Z and 11 of the 21 in Y.
TEST(AveragedMap, ConstantThreeGives22869InsideAndPartialSumsAtTheFaces) {
    TempDir dir;
    MRC map, averaged;
    loadVelquistMap(map, dir, mapOfSize(12, 22, 13), [](int, int, int) { return 3.0f; });
    // The output directory is passed with a trailing slash; the printed text is captured and
    // dropped.
    captureStdout([&] { map.averageAlongXZDirection(averaged, dir.path() + "/"); });
    EXPECT_EQ(averaged.cube(5, 10, 5), 22869);
    EXPECT_EQ(averaged.cube(6, 11, 7), 22869);
    EXPECT_EQ(averaged.cube(0, 0, 0), 6 * 11 * 6 * 9);
    EXPECT_EQ(averaged.cube(11, 21, 12), 6 * 11 * 6 * 9);  // squares of 3: not shifted, the smallest density is 3
}

struct OneVoxelCase {
    float density;
    float averaged;
};

class OneVoxelMap : public testing::TestWithParam<OneVoxelCase> {};

// A single voxel is its whole window, so the result is the square of its shifted density. A
// density of 2 is not shifted and gives 4; -2 is the minimum, is shifted by 2 to 0 and gives 0.
TEST_P(OneVoxelMap, GivesTheSquareOfItsShiftedDensity) {
    TempDir dir;
    MRC map, averaged;
    const float density = GetParam().density;
    loadVelquistMap(map, dir, mapOfSize(1, 1, 1), [density](int, int, int) { return density; });
    captureStdout([&] { map.averageAlongXZDirection(averaged, dir.path() + "/"); });
    EXPECT_EQ(averaged.cube(0, 0, 0), GetParam().averaged);
}

INSTANTIATE_TEST_SUITE_P(Densities, OneVoxelMap,
                         testing::Values(OneVoxelCase{2.0f, 4.0f}, OneVoxelCase{0.0f, 0.0f},
                                         OneVoxelCase{-2.0f, 0.0f}));

TEST(AveragedMap, NegativeMinimumShiftsEveryInputVoxelBeforeSquaring) {
    TempDir dir;
    MRC map, averaged;
    // Densities run from -2 to 2, with -2 at (0, 0, 0), so the averaging must first add 2 to every
    // voxel.
    const auto density = [](int x, int y, int z) { return static_cast<float>((x + 2 * y + z) % 5) - 2.0f; };
    loadVelquistMap(map, dir, mapOfSize(9, 14, 11), density);
    captureStdout([&] { map.averageAlongXZDirection(averaged, dir.path() + "/"); });

    VoxelArray<float> shifted;
    shifted.allocate(9, 14, 11);
    for (int x = 0; x < 9; ++x)
        for (int y = 0; y < 14; ++y)
            for (int z = 0; z < 11; ++z) shifted(x, y, z) = density(x, y, z) + 2.0f;
    EXPECT_TRUE(sameBits(averaged.cube, referenceAveraging(shifted)));
}

// Cell lengths, starts and origins differ per axis, so a value copied to the wrong axis changes a
// voxel size or the coordinate of voxel (3, 4, 5).
TEST(AveragedMap, TakesTheInputMapsShapeVoxelSizeAndCoordinates) {
    TempDir dir;
    TestMapHeader header = mapOfSize(8, 9, 10);
    header.xLength = 16;
    header.yLength = 27;
    header.zLength = 50;
    header.nxStart = -3;
    header.nyStart = 4;
    header.nzStart = 5;
    header.xOrigin = 1.5f;
    header.yOrigin = -2;
    header.zOrigin = 7;
    MRC map, averaged;
    loadVelquistMap(map, dir, header, [](int x, int, int) { return static_cast<float>(x); });
    captureStdout([&] { map.averageAlongXZDirection(averaged, dir.path() + "/"); });

    EXPECT_TRUE(averaged.cube.hasShape(8, 9, 10));
    EXPECT_FALSE(map.cube.isAllocated()) << "only the averaging reads the input cube";
    EXPECT_EQ(averaged.getApixX(), map.getApixX());
    EXPECT_EQ(averaged.getApixY(), map.getApixY());
    EXPECT_EQ(averaged.getApixZ(), map.getApixZ());
    Coordinate fromInput, fromAveraged;
    map.getCoordinateFromIndex(3, 4, 5, fromInput);
    averaged.getCoordinateFromIndex(3, 4, 5, fromAveraged);
    EXPECT_EQ(fromAveraged.xCor, fromInput.xCor);
    EXPECT_EQ(fromAveraged.yCor, fromInput.yCor);
    EXPECT_EQ(fromAveraged.zCor, fromInput.zCor);
}

TEST(AveragedMap, PrintsEachStepAndOneLinePerYRow) {
    TempDir dir;
    MRC map, averaged;
    loadVelquistMap(map, dir, mapOfSize(2, 3, 2), [](int, int, int) { return 1.0f; });
    // The output name is the fixed dataset_4_averaged_XZ.mrc appended to the passed directory. The
    // three Y sections give three "Average Slice" lines.
    const std::string path = dir.path() + "/dataset_4_averaged_XZ.mrc";
    // Every window covers the whole map: each averaged voxel sums 2 * 3 * 2 squares of 1.
    EXPECT_EQ(captureStdout([&] { map.averageAlongXZDirection(averaged, dir.path() + "/"); }),
              "Averaging along XZ Direction...\n"
              "Make density non negative...\n"
              "Allocate memory for averaged map...\n"
              "Averaging Map...\n"
              "Average Slice: 0\n"
              "Average Slice: 1\n"
              "Average Slice: 2\n"
              "\n"
              "Writing Averaged MRC data to binary file: " +
                  path +
                  "\n"
                  "Min Density: 12\n"
                  "Max Density: 12\n"
                  "Mean Density: 12\n"
                  "\n"
                  "writing complete\n");
}

}  // namespace
