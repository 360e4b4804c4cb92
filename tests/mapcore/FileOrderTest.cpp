// The moves between file order and the cube, against plain loops over file order on shapes whose
// sections do not fill whole blocks or tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "mapcore/FileOrder.h"

namespace {

struct Shape {
    int nx, ny, nz;
};

// Includes a single voxel and uneven extents such as 37 x 13 x 29, so the file-order routines meet
// partial sections on each axis.
const Shape shapes[] = {{1, 1, 1}, {37, 13, 29}, {17, 3, 40}, {20, 5, 16}, {16, 2, 33}, {3, 40, 7}};

// Fills the cube with densities in [-2, 2) from a seeded generator, so each shape gets
// reproducible, distinct values and a misplaced voxel changes the result.
VoxelArray<float> randomCube(const Shape& s, unsigned seed) {
    VoxelArray<float> cube;
    cube.allocate(s.nx, s.ny, s.nz);
    std::mt19937 random(seed);
    std::uniform_real_distribution<float> density(-2.0f, 2.0f);
    for (std::int64_t i = 0; i < cube.size(); ++i) cube.data()[i] = density(random);
    return cube;
}

// The reference order, with x fastest, then y, then z. Each routine under test is checked against
// it.
std::vector<float> plainFileOrder(const VoxelArray<float>& cube) {
    std::vector<float> values;
    for (int z = 0; z < cube.nz(); ++z)
        for (int y = 0; y < cube.ny(); ++y)
            for (int x = 0; x < cube.nx(); ++x) values.push_back(cube(x, y, z));
    return values;
}

// Comparing raw bytes counts any change in encoding, including ones float equality would hide,
// such as -0 against 0.
std::string bytesOf(const std::vector<float>& values) {
    std::string bytes(values.size() * sizeof(float), '\0');
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

TEST(FileOrder, VisitSeesEveryVoxelOnceInFileOrder) {
    unsigned seed = 1;
    for (const Shape& s : shapes) {
        const VoxelArray<float> cube = randomCube(s, seed++);
        std::vector<float> visited;
        // visitVoxels calls the callback once per voxel, so collecting the calls in order lets one
        // comparison check both the count and the order.
        file_order::visitVoxels(cube, [&visited](float v) { visited.push_back(v); });
        EXPECT_EQ(bytesOf(visited), bytesOf(plainFileOrder(cube))) << s.nx << " x " << s.ny << " x " << s.nz;
    }
}

TEST(FileOrder, WriteAndReadMoveTheFileOrderBytes) {
    unsigned seed = 11;
    for (const Shape& s : shapes) {
        const VoxelArray<float> cube = randomCube(s, seed++);
        std::ostringstream written;
        // The bytes written must be exactly the plain file-order bytes, with no padding from
        // blocks that the shape leaves partly empty.
        file_order::writeVoxels(written, cube, file_order::blockBuffer(cube).get());
        const std::string bytes = bytesOf(plainFileOrder(cube));
        EXPECT_EQ(written.str(), bytes) << s.nx << " x " << s.ny << " x " << s.nz;

        std::istringstream in(bytes);
        VoxelArray<float> read;
        read.allocate(s.nx, s.ny, s.nz);
        // The cube is allocated to the shape first, since readVoxels fills an existing cube.
        ASSERT_TRUE(file_order::readVoxels(in, read));
        EXPECT_EQ(std::memcmp(read.data(), cube.data(), cube.size() * sizeof(float)), 0)
            << s.nx << " x " << s.ny << " x " << s.nz;
    }
}

TEST(FileOrder, ReadReportsAStreamThatEndsBeforeTheLastVoxel) {
    for (const Shape& s : shapes) {
        const VoxelArray<float> cube = randomCube(s, 5);
        std::string bytes = bytesOf(plainFileOrder(cube));
        // Dropping one byte leaves the last voxel incomplete, so readVoxels must return false
        // rather than accept a partial read.
        bytes.pop_back();
        std::istringstream in(bytes);
        VoxelArray<float> read;
        read.allocate(s.nx, s.ny, s.nz);
        EXPECT_FALSE(file_order::readVoxels(in, read)) << s.nx << " x " << s.ny << " x " << s.nz;
    }
}

}  // namespace
