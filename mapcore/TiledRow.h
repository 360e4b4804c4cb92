#pragma once

#include <algorithm>
#include <cstdint>
#include <type_traits>

#include "mapcore/TiledVoxelArray.h"

// One row (y, z) of a tiled array, cell by cell along X. The tile of a column is looked up only when
// the column leaves the tile of the column before, so a run of neighbouring columns costs one lookup
// per 16 columns. A column outside [0, nx), and every column of a row outside the array, reads as the
// background, and what is written to it is dropped: the view never reaches past the array's cells.
// The reader sees stored cells or the background; the writer allocates the tile of a column it is
// asked for. A view is meant for one pass over its row: while it lives, the array changes only
// through views, and no other view writes its row.
template <typename T, bool writable>
class TiledRow {
    using Array = std::conditional_t<writable, TiledVoxelArray<T>, const TiledVoxelArray<T>>;
    using Cell = std::conditional_t<writable, T, const T>;

public:
    TiledRow(Array& cells, int y, int z)
        : cells_(cells), y_(y), z_(z), rowInside_(y >= 0 && y < cells.ny() && z >= 0 && z < cells.nz()) {}

    Cell& operator[](int x) {
        std::uint32_t offset = static_cast<std::uint32_t>(x) - first_;
        if (offset >= width_) offset = lookUp(x);
        return run_[offset];
    }

private:
    using Cells = TiledVoxelArray<T>;

    // Points the run at the cells of x's tile and gives x's place in it. A column outside the array
    // gets a scratch cell holding the background and a run of no columns, so that every access to it
    // looks up again and a value written there is gone at the next access.
    std::uint32_t lookUp(int x) {
        if (!rowInside_ || x < 0 || x >= cells_.nx()) {
            scratch_ = cells_.background_[0];
            run_ = &scratch_;
            width_ = 0;
            return 0;
        }
        const int tile = x >> Cells::tileShift;
        first_ = static_cast<std::uint32_t>(tile) << Cells::tileShift;
        width_ = static_cast<std::uint32_t>(std::min<std::int64_t>(Cells::tileWidth, std::int64_t{cells_.nx()} - first_));
        if constexpr (writable)
            run_ = cells_.writableTileRow(tile, y_, z_);
        else
            run_ = cells_.tileRow(tile, y_, z_);
        return static_cast<std::uint32_t>(x) - first_;
    }

    Array& cells_;
    int y_;
    int z_;
    bool rowInside_;
    std::uint32_t first_ = 0;
    std::uint32_t width_ = 0;  // columns of the run; 0 before the first lookup
    Cell* run_ = nullptr;
    T scratch_{};
};

template <typename T>
using TiledRowReader = TiledRow<T, false>;
template <typename T>
using TiledRowWriter = TiledRow<T, true>;
