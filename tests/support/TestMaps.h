#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Header words of a map written for a test; everything a test does not set has a plain value.
struct TestMapHeader {
    int nx = 4, ny = 4, nz = 4;
    int mode = 2;
    int nxStart = 0, nyStart = 0, nzStart = 0;
    int mx = 0, my = 0, mz = 0;  // 0: the extent along the axis
    float xLength = 0, yLength = 0, zLength = 0;  // 0: the extent along the axis
    float alpha = 90, beta = 90, gamma = 90;
    int mapc = 1, mapr = 2, maps = 3;
    float dMin = 0, dMax = 0, dMean = 0;
    int ispg = 1;
    int nsymbt = 0;
    int extra[25] = {};
    float xOrigin = 0, yOrigin = 0, zOrigin = 0;
    char map[4] = {'M', 'A', 'P', ' '};
    int machineStamp = 0x00004144;
    float rms = 0;
    int nlabl = 0;
};

using DensityFunction = std::function<float(int x, int y, int z)>;

// The 1024 header bytes of a test map.
std::vector<char> testMapHeaderBytes(const TestMapHeader& header);

// Writes a map whose voxel (x, y, z) holds density(x, y, z); extendedHeader bytes follow the header.
void writeTestMap(const std::string& path, const TestMapHeader& header, const DensityFunction& density,
                  const std::vector<char>& extendedHeader = {});

// A fresh directory under the system's temporary folder, removed with its content at the end of scope.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Makes dir/name a symbolic link to /dev/full, where every write fails, and returns its path.
std::string fullDeviceLink(const TempDir& dir, const std::string& name);

std::string readWholeFile(const std::string& path);
void writeWholeFile(const std::string& path, const std::string& text);

// The regular files under folder, by path relative to it, with their bytes.
std::map<std::string, std::string> filesUnder(const std::string& folder);
