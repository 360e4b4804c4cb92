#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mapcore/LargeBlock.h"

// A map-shaped array of cells indexed [x][y][z] in one contiguous block, z fastest,
// so the Z neighbours of a cell are adjacent in memory.
template <typename T>
class VoxelArray {
public:
    VoxelArray() = default;

    // Cells are left uninitialised: every user writes before it reads. contents names what the array
    // holds, for the MemoryShortage thrown when it cannot be allocated.
    void allocate(int nx, int ny, int nz, const std::string& contents = "a map-sized array") {
        cells_.reset();  // the old cells go before the new ones are touched
        cells_ = allocateLargeArray<T>(static_cast<std::size_t>(nx) * ny * nz, contents);
        nx_ = nx;
        ny_ = ny;
        nz_ = nz;
    }

    void release() {
        cells_.reset();
        nx_ = ny_ = nz_ = 0;
    }

    bool isAllocated() const { return cells_ != nullptr; }
    bool hasShape(int nx, int ny, int nz) const {
        return isAllocated() && nx_ == nx && ny_ == ny && nz_ == nz;
    }

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }
    std::int64_t size() const { return static_cast<std::int64_t>(nx_) * ny_ * nz_; }

    std::int64_t offset(int x, int y, int z) const {
        return (static_cast<std::int64_t>(x) * ny_ + y) * nz_ + z;
    }

    T& operator()(int x, int y, int z) { return cells_[offset(x, y, z)]; }
    const T& operator()(int x, int y, int z) const { return cells_[offset(x, y, z)]; }

    // The nz cells of row (x, y), contiguous.
    T* row(int x, int y) { return cells_.get() + offset(x, y, 0); }
    const T* row(int x, int y) const { return cells_.get() + offset(x, y, 0); }

    T* data() { return cells_.get(); }
    const T* data() const { return cells_.get(); }

private:
    LargeArray<T> cells_;
    int nx_ = 0;
    int ny_ = 0;
    int nz_ = 0;
};
