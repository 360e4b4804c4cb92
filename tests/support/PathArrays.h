#pragma once

#include <vector>

#include "mapcore/TiledVoxelArray.h"

// Every cell of a tiled array in [x][y][z] order, as a plain array would hold them.
template <typename T>
std::vector<T> allCells(const TiledVoxelArray<T>& cells) {
    std::vector<T> values;
    values.reserve(static_cast<std::size_t>(cells.nx()) * cells.ny() * cells.nz());
    for (int x = 0; x < cells.nx(); ++x)
        for (int y = 0; y < cells.ny(); ++y)
            for (int z = 0; z < cells.nz(); ++z) values.push_back(cells(x, y, z));
    return values;
}
