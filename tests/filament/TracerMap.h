#pragma once

#include <functional>

#include "mapcore/MRC.h"
#include "tests/support/TestMaps.h"

// A map of the given extents with voxel size 1 and origin 0, so that voxel indices and coordinates agree.
TestMapHeader unitMapHeader(int nx, int ny, int nz);

// Reads a map built from density into map, normalises it and clears both path arrays (allocating them
// first when the program's map reading does not).
void loadTracerMap(MRC& map, const TestMapHeader& header, const DensityFunction& density);

// Restores a process-wide setting when the test ends.
template <typename T>
class ScopedSetting {
public:
    ScopedSetting(T& setting, T value) : setting_(setting), saved_(setting) { setting_ = value; }
    ~ScopedSetting() { setting_ = saved_; }
    ScopedSetting(const ScopedSetting&) = delete;
    ScopedSetting& operator=(const ScopedSetting&) = delete;

private:
    T& setting_;
    T saved_;
};
