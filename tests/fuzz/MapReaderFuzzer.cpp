// Reads every input as a map file in the common form (Prennock, Velquist, Halvesk, Dovrine) and
// checks the outcome against the input's bytes: a refusal names the file; an accepted map holds, voxel
// for voxel, the bytes that follow the header and the extended header.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iostream>

#include "mapcore/MRC.h"
#include "tests/fuzz/Finding.h"
#include "tests/fuzz/InputFile.h"
#include "tests/fuzz/Refusal.h"

namespace {

constexpr std::size_t headerBytes = 1024;
constexpr std::size_t nsymbtOffset = 92;

std::int32_t headerWord(const std::uint8_t* data, std::size_t offset) {
    std::int32_t word;
    std::memcpy(&word, data + offset, sizeof word);
    return word;
}

// The file holds the voxels x fastest, then y, then z.
void requireVoxelsOfTheFile(const MRC& map, const std::uint8_t* data, std::size_t size) {
    requireThat(size >= headerBytes, "no map shorter than its header to be accepted");
    const VoxelArray<float>& cube = map.cube;
    requireThat(cube.nx() == headerWord(data, 0) && cube.ny() == headerWord(data, 4) &&
                    cube.nz() == headerWord(data, 8),
                "the cube to have the header's extents");
    const std::int64_t first = static_cast<std::int64_t>(headerBytes) + headerWord(data, nsymbtOffset);
    requireThat(first + 4 * cube.size() <= static_cast<std::int64_t>(size),
                "no map shorter than its header announces to be accepted");
    const std::uint8_t* voxel = data + first;
    for (int z = 0; z < cube.nz(); ++z)
        for (int y = 0; y < cube.ny(); ++y)
            for (int x = 0; x < cube.nx(); ++x, voxel += sizeof(float))
                requireThat(std::memcmp(&cube(x, y, z), voxel, sizeof(float)) == 0,
                            "every voxel to hold the file's bytes");
}

}  // namespace

// The reader prints the header's description on standard output: a failed stream drops it unformatted.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    std::cout.setstate(std::ios::badbit);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const InputFile input("map_reader_fuzzer");
    input.write(data, size);
    MRC map;
    try {
        map.readMRCFile(input.path());
    } catch (const Refusal& refusal) {
        requireThat(refusal.message.find(input.path()) != std::string::npos, "a refusal to name the file");
        return 0;
    }
    requireVoxelsOfTheFile(map, data, size);
    return 0;
}
