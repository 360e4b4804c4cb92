/*
 * Reads and writes maps with a 1024-byte header. loadMapFile refuses paths that are not regular
 * files, copies the header bytes into the members through headerLayout, checks extents, mode and
 * file length, and only then allocates the cube and reads the voxels in file order. writeMapFile
 * gathers the statistics and the section buffer before opening the output, then writes the header
 * and the voxels. allocatePathArrays gives the path-search arrays the cube's shape.
 */
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <system_error>

#include "mapcore/output/Failure.h"
#include "mapcore/FileOrder.h"
#include "mapcore/MRC.h"
#include "mapcore/output/OpenFailure.h"
#include "mapcore/output/OutputFile.h"

namespace {

// Offsets of the header words that writeHeader overwrites; they must match the entries of
// headerLayout.
constexpr int headerBytes = 1024;
constexpr int dMinOffset = 76;
constexpr int dMaxOffset = 80;
constexpr int dMeanOffset = 84;
constexpr int nsymbtOffset = 92;
constexpr int rmsOffset = 216;

// Copies the raw bytes in this machine's byte order; memcpy needs no alignment at the offset.
template <typename T>
void putWord(char* header, int offset, T value) {
    std::memcpy(header + offset, &value, sizeof value);
}

// Infinity passes length > 0, so isfinite is what rejects it.
bool isPositiveLength(float length) { return std::isfinite(length) && length > 0; }

[[noreturn]] void rejectMap(const std::string& path, const std::string& reason) {
    exitWithError("Invalid map file " + path + ": " + reason);
}

// A directory or a FIFO is refused before it is opened: opening a FIFO would wait for a writer. A path
// whose type cannot be learned is left to the open.
void rejectUnlessRegularFile(const std::string& path) {
    // The error_code form does not throw; a path that cannot be examined reports no existing
    // status and goes on to the open.
    std::error_code failed;
    const std::filesystem::file_status status = std::filesystem::status(path, failed);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        rejectMap(path, "it is not a regular file");
}

}  // namespace

MRC::MRC() = default;

MRC::~MRC() = default;

// Reading and writing share this table of member addresses, so a header read and written again
// keeps its bytes. The lengths add up to 1024: 24 words of 4 bytes, 100 bytes of extra, 7 more
// words, then 800 bytes of labels.
std::array<HeaderWord, MRC::headerWordCount> MRC::headerLayout() {
    return {{{0, 4, &nx},          {4, 4, &ny},          {8, 4, &nz},          {12, 4, &mode},
            {16, 4, &nxStart},    {20, 4, &nyStart},    {24, 4, &nzStart},    {28, 4, &mx},
            {32, 4, &my},         {36, 4, &mz},         {40, 4, &xLength},    {44, 4, &yLength},
            {48, 4, &zLength},    {52, 4, &alpha},      {56, 4, &beta},       {60, 4, &gamma},
            {64, 4, &mapc},       {68, 4, &mapr},       {72, 4, &maps},       {76, 4, &dMin},
            {80, 4, &dMax},       {84, 4, &dMean},      {88, 4, &ispg},       {92, 4, &nsymbt},
            {96, 100, extra},     {196, 4, &xOrigin},   {200, 4, &yOrigin},   {204, 4, &zOrigin},
            {208, 4, map},        {212, 4, &machineStamp}, {216, 4, &rms},    {220, 4, &nlabl},
            {224, 800, label}}};
}

void MRC::loadMapFile(const std::string& inputMRCFile) {
    rejectUnlessRegularFile(inputMRCFile);
    std::ifstream in;
    if (!openUnlessOutOfMemory(in, inputMRCFile, std::ios::binary))
        exitWithError("Can not open binary input file " + inputMRCFile);

    in.seekg(0, std::ios::end);
    // A failed tellg gives -1, which the next check rejects as too short.
    const std::int64_t fileBytes = in.tellg();
    in.seekg(0, std::ios::beg);
    if (fileBytes < headerBytes) rejectMap(inputMRCFile, "the file is shorter than the 1024-byte header");

    char header[headerBytes];
    in.read(header, headerBytes);
    if (in.gcount() != headerBytes) rejectMap(inputMRCFile, "the 1024-byte header could not be read");
    // Bytes are copied as they stand, so a map in the other byte order fails the checks below.
    for (const HeaderWord& word : headerLayout()) std::memcpy(word.member, header + word.offset, word.bytes);

    if (nx <= 0 || ny <= 0 || nz <= 0) rejectMap(inputMRCFile, "nx, ny and nz must be positive");
    if (mx <= 0 || my <= 0 || mz <= 0) rejectMap(inputMRCFile, "mx, my and mz must be positive");
    if (!isPositiveLength(xLength) || !isPositiveLength(yLength) || !isPositiveLength(zLength))
        rejectMap(inputMRCFile, "xLength, yLength and zLength must be finite and positive");
    if (mode != 2)
        rejectMap(inputMRCFile, "mode " + std::to_string(mode) +
                                    " is not supported (only mode 2, 32-bit floats in this machine's byte order)");
    // A negative nsymbt would put the voxels inside the header.
    if (nsymbt < 0) rejectMap(inputMRCFile, "nsymbt must not be negative");

    // Compared by division so that no product of the three extents can overflow.
    const std::int64_t voxelBytesAvailable = fileBytes - headerBytes - nsymbt;
    const std::int64_t voxelsAvailable = voxelBytesAvailable < 0 ? -1 : voxelBytesAvailable / 4;
    const std::int64_t sectionVoxels = static_cast<std::int64_t>(nx) * ny;
    // Example: nx = ny = 100, nz = 50, nsymbt 0 and a file of 1024 + 2000000 bytes gives 500000
    // voxels available, 10000 per section; the section needs 10000, so the map passes. A longer
    // file also passes.
    if (voxelsAvailable < 0 || sectionVoxels > voxelsAvailable / nz)
        rejectMap(inputMRCFile, "the file is shorter than its header announces (1024 + nsymbt + 4 * nx * ny * nz bytes)");

    // Allocated only after the length check, so a header cannot ask for more memory than the file
    // backs.
    cube.allocate(nx, ny, nz, "the map of " + inputMRCFile);
    in.seekg(headerBytes + static_cast<std::int64_t>(nsymbt), std::ios::beg);
    if (!file_order::readVoxels(in, cube)) rejectMap(inputMRCFile, "its voxels could not be read whole");
}

void MRC::allocatePathArrays() {
    // An array of the right shape is kept as it is and not refilled.
    if (!pathDensity.hasShape(nx, ny, nz)) pathDensity.allocate(nx, ny, nz, static_cast<float>(VOEXL_PATH_DENSITY));
    if (!path.hasShape(nx, ny, nz)) path.allocate(nx, ny, nz, VOXEL_PARENT);
}

void MRC::printHeaderLines() {
    std::cout << "nx, ny, nz: " << nx << "," << ny << "," << nz << std::endl;
    std::cout << "mode: " << mode << std::endl;
    std::cout << "nxStart, nyStart, nzStart: " << nxStart << "," << nyStart << "," << nzStart << std::endl;
    std::cout << "mx, my, mz: " << mx << "," << my << "," << mz << std::endl;
    std::cout << "xLength, yLength, zLength: " << xLength << "," << yLength << "," << zLength << std::endl;
    std::cout << "alpha, beta, gamma: " << alpha << "," << beta << "," << gamma << std::endl;
    std::cout << "mapc, mapr, maps: " << mapc << "," << mapr << "," << maps << std::endl;
    std::cout << "dMin, dMax, dMean: " << dMin << "," << dMax << "," << dMean << std::endl;
    std::cout << "ispg: " << ispg << std::endl;
    std::cout << "nsymbt: " << nsymbt << std::endl;
    for (int word : extra) std::cout << word << " ";
    std::cout << std::endl;
    std::cout << "xOrigin, yOrigin, zOrigin: " << xOrigin << "," << yOrigin << "," << zOrigin << std::endl;
    // The four bytes need not end in a NUL, so strnlen bounds the length.
    std::cout << "map: " << std::string(map, strnlen(map, sizeof map)) << std::endl;
    std::cout << "machineStamp: " << machineStamp << std::endl;
    std::cout << "rms: " << rms << std::endl;
    std::cout << "nlabl: " << nlabl << std::endl;
    std::cout << "-------------------------------------------" << std::endl;
    std::cout << std::endl;
}

// The values read from the header, not figures computed from the voxels.
HeaderStatistics MRC::headerStatistics() const { return {dMin, dMax, dMean, rms}; }

// Every map written holds no extended header, so nsymbt is written as 0.
void MRC::writeHeader(std::ostream& out, const HeaderStatistics& statistics) {
    char header[headerBytes];
    for (const HeaderWord& word : headerLayout()) std::memcpy(header + word.offset, word.member, word.bytes);
    // Written after the layout loop so that these values replace those of the members.
    putWord(header, dMinOffset, statistics.dMin);
    putWord(header, dMaxOffset, statistics.dMax);
    putWord(header, dMeanOffset, statistics.dMean);
    putWord(header, rmsOffset, statistics.rms);
    putWord(header, nsymbtOffset, 0);
    out.write(header, headerBytes);
}

// Everything that needs memory comes before the file is opened, so that a lack of it leaves an old file whole.
void MRC::writeMapFile(const std::string& outputMRCFile) {
    const HeaderStatistics statistics = headerStatistics();
    const LargeArray<float> sections = file_order::blockBuffer(cube);
    OutputFile out(outputMRCFile, "Can not open binary output file ", WriteFailure::EndsRun);
    writeHeader(out.stream(), statistics);
    file_order::writeVoxels(out.stream(), cube, sections.get());
    out.close();
}

// Each index is checked against the half-open range from 0 to its extent.
bool MRC::contains(const Index& voxel) const {
    return voxel.xIndex >= 0 && voxel.xIndex < nx && voxel.yIndex >= 0 && voxel.yIndex < ny && voxel.zIndex >= 0 &&
           voxel.zIndex < nz;
}
