/*
 * Writes test maps as a 1024-byte header, then any extended header bytes, then one float per
 * voxel, and gives the tests their shared file helpers. testMapHeaderBytes puts each header word
 * at its fixed byte offset, and writeTestMap writes those bytes first. TempDir makes a unique
 * folder by mkdtemp and removes it, with everything in it, when it goes out of scope.
 */
#include "tests/support/TestMaps.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace {

template <typename T>
void put(std::vector<char>& bytes, int offset, T value) {
    // Copies the value's bytes in host byte order; the caller keeps offset plus the value's size
    // within the 1024 bytes.
    std::memcpy(bytes.data() + offset, &value, sizeof value);
}

}  // namespace

std::vector<char> testMapHeaderBytes(const TestMapHeader& h) {
    std::vector<char> bytes(1024, 0);
    // An interval of 0 takes the axis extent: nx = 4 with mx = 0 writes 4 at byte 28.
    const int ints[] = {h.nx, h.ny, h.nz, h.mode, h.nxStart, h.nyStart, h.nzStart,
                        h.mx ? h.mx : h.nx, h.my ? h.my : h.ny, h.mz ? h.mz : h.nz};
    for (int i = 0; i < 10; ++i) put(bytes, 4 * i, ints[i]);
    put(bytes, 40, h.xLength != 0 ? h.xLength : static_cast<float>(h.nx));
    put(bytes, 44, h.yLength != 0 ? h.yLength : static_cast<float>(h.ny));
    put(bytes, 48, h.zLength != 0 ? h.zLength : static_cast<float>(h.nz));
    put(bytes, 52, h.alpha);
    put(bytes, 56, h.beta);
    put(bytes, 60, h.gamma);
    put(bytes, 64, h.mapc);
    put(bytes, 68, h.mapr);
    put(bytes, 72, h.maps);
    put(bytes, 76, h.dMin);
    put(bytes, 80, h.dMax);
    put(bytes, 84, h.dMean);
    put(bytes, 88, h.ispg);
    put(bytes, 92, h.nsymbt);
    // The 25 extra words fill bytes 96 to 195.
    std::memcpy(bytes.data() + 96, h.extra, sizeof h.extra);
    put(bytes, 196, h.xOrigin);
    put(bytes, 200, h.yOrigin);
    put(bytes, 204, h.zOrigin);
    std::memcpy(bytes.data() + 208, h.map, 4);
    put(bytes, 212, h.machineStamp);
    put(bytes, 216, h.rms);
    // Bytes from 224 on, the label area, stay zero.
    put(bytes, 220, h.nlabl);
    return bytes;
}

void writeTestMap(const std::string& path, const TestMapHeader& header, const DensityFunction& density,
                  const std::vector<char>& extendedHeader) {
    std::ofstream out(path, std::ios::binary);
    const std::vector<char> bytes = testMapHeaderBytes(header);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.write(extendedHeader.data(), static_cast<std::streamsize>(extendedHeader.size()));
    // Voxels go with x fastest and z slowest, matching the nested loops.
    for (int z = 0; z < header.nz; ++z)
        for (int y = 0; y < header.ny; ++y)
            for (int x = 0; x < header.nx; ++x) {
                const float v = density(x, y, z);
                out.write(reinterpret_cast<const char*>(&v), sizeof v);
            }
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "suite-test-XXXXXX").string();
    // mkdtemp replaces the trailing XXXXXX in place, so pattern then holds the new folder's path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a temporary directory");
    path_ = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::filesystem::remove_all(path_, ignored);
}

std::string fullDeviceLink(const TempDir& dir, const std::string& name) {
    const std::string path = dir.file(name);
    std::filesystem::create_symlink("/dev/full", path);
    return path;
}

std::map<std::string, std::string> filesUnder(const std::string& folder) {
    namespace fs = std::filesystem;
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[fs::relative(entry.path(), folder).string()] = readWholeFile(entry.path().string());
    return files;
}

std::string readWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeWholeFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}
