#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

template <typename T, bool writable>
class TiledRow;

// A map-shaped array of cells indexed [x][y][z] that stores only what is written: the cells come in
// tiles of 16 columns by 16 rows of one section, a tile is allocated when a cell of it is first set
// to a value other than the background, and every cell of a tile never allocated reads as the
// background. The path search works in narrow corridors of one section, so its arrays stay small
// whatever the size of the map. Within a tile the columns of a row are contiguous; TiledRow
// (mapcore/TiledRow.h) reads and writes a row column by column.
template <typename T>
class TiledVoxelArray {
public:
    TiledVoxelArray() = default;

    // Tiles along an axis of the given extent, counted in 64 bits: an extent near the int limit leaves
    // no room for the rounding up in int.
    static constexpr int tilesAlong(int extent) {
        return static_cast<int>((std::int64_t{extent} + tileWidth - 1) >> tileShift);
    }

    // Gives the array its shape with every cell holding the background; nothing is allocated per cell.
    void allocate(int nx, int ny, int nz, T background) {
        nx_ = nx;
        ny_ = ny;
        nz_ = nz;
        tilesX_ = tilesAlong(nx);
        tilesY_ = tilesAlong(ny);
        slotOfTile_.assign(static_cast<std::size_t>(tilesX_) * tilesY_ * nz, 0);
        blocks_.clear();
        tileOfSlot_.clear();
        freeSlots_.clear();
        setBackground(background);
    }

    bool isAllocated() const { return !slotOfTile_.empty(); }
    bool hasShape(int nx, int ny, int nz) const {
        return isAllocated() && nx_ == nx && ny_ == ny && nz_ == nz;
    }

    int nx() const { return nx_; }
    int ny() const { return ny_; }
    int nz() const { return nz_; }

    // The most tiles ever held at once: the array's memory, in tiles. Reads cannot show it.
    std::size_t tileCapacity() const { return tileOfSlot_.size(); }

    T operator()(int x, int y, int z) const { return tileRow(x >> tileShift, y, z)[x & (tileWidth - 1)]; }

    void set(int x, int y, int z, T value) {
        const std::size_t tile = tileIndex(x >> tileShift, y >> tileShift, z);
        if (slotOfTile_[tile] == 0 && isBackground(value)) return;
        cellsOfTile(tile)[rowOffset(y) + (x & (tileWidth - 1))] = value;
    }

    // Every cell takes the value, which becomes the background: all tiles are released for reuse.
    void fill(T value) {
        for (std::size_t slot = 0; slot < tileOfSlot_.size(); ++slot)
            if (tileOfSlot_[slot] != 0) releaseSlot(slot);
        setBackground(value);
    }

    // Sets the cells of columns x0..x1, rows y0..y1 and sections z0..z1 (inclusive, inside the array)
    // to the value. Filling with the background touches stored tiles only, and releases those whose
    // cells inside the array the box covers whole.
    void fillBox(int x0, int x1, int y0, int y1, int z0, int z1, T value) {
        if (x0 > x1 || y0 > y1 || z0 > z1) return;
        const bool clearing = isBackground(value);
        for (int z = z0; z <= z1; ++z)
            for (int ty = y0 >> tileShift; ty <= y1 >> tileShift; ++ty) {
                const int rowFirst = std::max(y0, ty << tileShift);
                const int rowLast = std::min(y1, (ty << tileShift) + tileWidth - 1);
                const bool allRows = rowFirst == ty << tileShift && rowLast == lastInTile(ty, ny_);
                for (int tx = x0 >> tileShift; tx <= x1 >> tileShift; ++tx) {
                    const std::size_t tile = tileIndex(tx, ty, z);
                    if (clearing && slotOfTile_[tile] == 0) continue;
                    const int columnFirst = std::max(x0, tx << tileShift);
                    const int columnLast = std::min(x1, (tx << tileShift) + tileWidth - 1);
                    if (clearing && allRows && columnFirst == tx << tileShift && columnLast == lastInTile(tx, nx_)) {
                        releaseSlot(slotOfTile_[tile] - 1);
                        continue;
                    }
                    T* cells = cellsOfTile(tile);
                    for (int y = rowFirst; y <= rowLast; ++y)
                        std::fill(cells + rowOffset(y) + (columnFirst & (tileWidth - 1)),
                                  cells + rowOffset(y) + (columnLast & (tileWidth - 1)) + 1, value);
                }
            }
    }

private:
    template <typename, bool>
    friend class TiledRow;

    static constexpr int tileShift = 4;
    static constexpr int tileWidth = 1 << tileShift;
    static constexpr int tileCells = tileWidth * tileWidth;
    static constexpr std::size_t slotsPerBlock = 64;

    // The cells of row (y, z) in the tile of columns 16 * tileColumn onward, read-only; the background
    // when the tile is not stored.
    const T* tileRow(int tileColumn, int y, int z) const {
        const std::uint32_t slot = slotOfTile_[tileIndex(tileColumn, y >> tileShift, z)];
        return slot == 0 ? background_ : cellsOfSlot(slot - 1) + rowOffset(y);
    }

    // The same cells, writable: the tile is allocated when it is not stored.
    T* writableTileRow(int tileColumn, int y, int z) {
        return cellsOfTile(tileIndex(tileColumn, y >> tileShift, z)) + rowOffset(y);
    }

    // The last index inside the array of tile number `tile` along an axis of the given extent.
    static int lastInTile(int tile, int extent) { return std::min(extent - 1, (tile << tileShift) + tileWidth - 1); }

    static int rowOffset(int y) { return (y & (tileWidth - 1)) << tileShift; }

    std::size_t tileIndex(int tileColumn, int tileRow, int z) const {
        return (static_cast<std::size_t>(z) * tilesY_ + tileRow) * tilesX_ + tileColumn;
    }

    bool isBackground(T value) const { return std::memcmp(&value, background_, sizeof(T)) == 0; }

    void setBackground(T value) { std::fill(background_, background_ + tileWidth, value); }

    T* cellsOfSlot(std::size_t slot) const {
        return blocks_[slot / slotsPerBlock].get() + (slot % slotsPerBlock) * tileCells;
    }

    // The cells of a tile, allocating it (every cell the background) when it is not stored.
    T* cellsOfTile(std::size_t tile) {
        if (slotOfTile_[tile] != 0) return cellsOfSlot(slotOfTile_[tile] - 1);
        if (freeSlots_.empty()) addBlock();
        const std::size_t slot = freeSlots_.back();
        freeSlots_.pop_back();
        slotOfTile_[tile] = static_cast<std::uint32_t>(slot + 1);
        tileOfSlot_[slot] = tile + 1;
        T* cells = cellsOfSlot(slot);
        std::fill(cells, cells + tileCells, background_[0]);
        return cells;
    }

    // Blocks are never moved, so row pointers stay valid while tiles come and go.
    void addBlock() {
        blocks_.push_back(std::make_unique_for_overwrite<T[]>(slotsPerBlock * tileCells));
        const std::size_t first = tileOfSlot_.size();
        tileOfSlot_.resize(first + slotsPerBlock, 0);
        for (std::size_t slot = first + slotsPerBlock; slot > first; --slot) freeSlots_.push_back(slot - 1);
    }

    void releaseSlot(std::size_t slot) {
        slotOfTile_[tileOfSlot_[slot] - 1] = 0;
        tileOfSlot_[slot] = 0;
        freeSlots_.push_back(slot);
    }

    int nx_ = 0;
    int ny_ = 0;
    int nz_ = 0;
    int tilesX_ = 0;
    int tilesY_ = 0;
    std::vector<std::uint32_t> slotOfTile_;  // per tile: its slot + 1, 0 when not stored
    std::vector<std::size_t> tileOfSlot_;    // per slot: its tile + 1, 0 when free
    std::vector<std::unique_ptr<T[]>> blocks_;
    std::vector<std::size_t> freeSlots_;
    T background_[tileWidth]{};
};
