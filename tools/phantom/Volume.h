#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "tools/phantom/Options.h"
#include "tools/phantom/Random.h"
#include "tools/phantom/Scene.h"

namespace phantom {

// Densities in file order: voxel (x, y, z) at x + nx * (y + ny * z).
class Volume {
public:
    explicit Volume(const std::array<int, 3>& size);

    const std::array<int, 3>& size() const { return size_; }
    float& at(int x, int y, int z) { return values_[offset(x, y, z)]; }
    const std::vector<float>& values() const { return values_; }

private:
    std::int64_t offset(int x, int y, int z) const {
        return x + static_cast<std::int64_t>(size_[0]) * (y + static_cast<std::int64_t>(size_[1]) * z);
    }

    std::array<int, 3> size_;
    std::vector<float> values_;
};

// Offset plus Gaussian noise, drawn in file order, then the scene's structures added on top.
Volume renderVolume(const Options& options, const Scene& scene, Random& noise);

}  // namespace phantom
