/*
 * Writes a float32 volume as an MRC2014 map. MapGeometry::fromOptions turns the options into size,
 * start, sampling, cell lengths and origin, and coordinate maps a voxel index to a position
 * through the same fields. writeMap computes min, max, mean and standard deviation of the voxels,
 * fills a zeroed 1024-byte header by word number, then writes header, extended header and voxels
 * in that order to one stream.
 */
#include "tools/phantom/MapFile.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

namespace phantom {
namespace {

// Numbers are copied straight from memory, so the host byte order must agree with the
// little-endian machine stamp.
static_assert(std::endian::native == std::endian::little, "the map is written in little-endian order");

constexpr int headerBytes = 1024;
constexpr std::int32_t modeFloat32 = 2;
constexpr std::int32_t spaceGroupVolume = 1;
constexpr std::int32_t formatVersion = 20140;  // word 28
constexpr unsigned char machineStampLittleEndian[4] = {0x44, 0x41, 0x00, 0x00};

struct Statistics {
    float min;
    float max;
    float mean;
    float rms;  // standard deviation about the mean
};

// Two passes in double: the mean first, then the squared deviations, divided by n rather than n-1.
Statistics statisticsOf(const std::vector<float>& values) {
    const auto [low, high] = std::minmax_element(values.begin(), values.end());
    double sum = 0;
    for (float v : values) sum += v;
    const double mean = sum / static_cast<double>(values.size());
    double squares = 0;
    for (float v : values) squares += (v - mean) * (v - mean);
    const double rms = std::sqrt(squares / static_cast<double>(values.size()));
    return {*low, *high, static_cast<float>(mean), static_cast<float>(rms)};
}

// Zero-initialised, so every word not set reads as 0.
class HeaderBytes {
public:
    template <typename T>
    void put(int word, T value) {
        // Each header word is exactly 4 bytes wide.
        static_assert(sizeof(T) == 4);
        std::memcpy(bytes_ + 4 * (word - 1), &value, 4);
    }
    void putBytes(int word, const unsigned char* source) { std::memcpy(bytes_ + 4 * (word - 1), source, 4); }
    const char* data() const { return bytes_; }

private:
    char bytes_[headerBytes] = {};
};

HeaderBytes headerFor(const MapGeometry& g, const Statistics& s) {
    HeaderBytes h;  // words in the numbering of the MRC2014 header
    for (int axis = 0; axis < 3; ++axis) {
        h.put(1 + axis, static_cast<std::int32_t>(g.size[axis]));
        h.put(5 + axis, static_cast<std::int32_t>(g.start[axis]));
        h.put(8 + axis, static_cast<std::int32_t>(g.sampling[axis]));
        h.put(11 + axis, g.cellLength[axis]);
        h.put(14 + axis, 90.0f);
        // Axis order 1, 2, 3: columns along X, rows along Y, sections along Z.
        h.put(17 + axis, static_cast<std::int32_t>(axis + 1));
        h.put(50 + axis, g.origin[axis]);
    }
    h.put(4, modeFloat32);
    h.put(20, s.min);
    h.put(21, s.max);
    h.put(22, s.mean);
    h.put(23, spaceGroupVolume);
    h.put(24, static_cast<std::int32_t>(g.extendedHeader));
    // A named type keeps MRC2014 readers content with an extended header whose bytes mean nothing.
    if (g.extendedHeader > 0) h.putBytes(27, reinterpret_cast<const unsigned char*>("MRCO"));
    h.put(28, formatVersion);
    h.putBytes(53, reinterpret_cast<const unsigned char*>("MAP "));
    h.putBytes(54, machineStampLittleEndian);
    h.put(55, s.rms);
    h.put(56, std::int32_t{0});  // no labels
    return h;
}

}  // namespace

MapGeometry MapGeometry::fromOptions(const Options& options) {
    MapGeometry g;
    g.size = options.size;
    g.start = options.start;
    // Without sampling given, sampling equals size, so the cell length is size times voxel size.
    g.sampling = options.sampling.value_or(options.size);
    g.extendedHeader = options.extendedHeader;
    for (int axis = 0; axis < 3; ++axis) {
        // Sampling 60 with voxel size 0.5 gives a cell length of 30.
        g.cellLength[axis] = static_cast<float>(g.sampling[axis] * options.voxelSize[axis]);
        g.origin[axis] = static_cast<float>(options.origin[axis]);
    }
    return g;
}

float MapGeometry::coordinate(int axis, int index) const {
    const float voxelSize = cellLength[axis] / static_cast<float>(sampling[axis]);
    // Summed in 64 bits so that index plus start cannot overflow int. With voxel size 2, start 0,
    // origin -20 and index 33, the result is 46.
    const std::int64_t shifted = std::int64_t{index} + start[axis];
    return static_cast<float>(static_cast<double>(voxelSize) * static_cast<double>(shifted) + static_cast<double>(origin[axis]));
}

bool writeMap(const std::string& path, const MapGeometry& geometry, const Volume& volume) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::vector<float>& values = volume.values();
    const HeaderBytes header = headerFor(geometry, statisticsOf(values));
    out.write(header.data(), headerBytes);
    // Filled with bytes that read as huge floats, so a reader that does not skip them shows it.
    const std::string extended(static_cast<std::size_t>(geometry.extendedHeader), '\x7f');
    out.write(extended.data(), static_cast<std::streamsize>(extended.size()));
    out.write(reinterpret_cast<const char*>(values.data()),
              static_cast<std::streamsize>(values.size() * sizeof(float)));
    // close flushes the stream; its state afterwards reflects any failed write or flush.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace phantom
