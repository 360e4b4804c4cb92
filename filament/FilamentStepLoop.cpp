#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"

namespace {

constexpr int stepRows = 21;
constexpr int boundingBoxHalfWidth = 32;
constexpr std::int64_t driftLimit = 7;
constexpr int dampingShift = 5;
constexpr std::int64_t dampedSteps = 5;

// The column of every point of the trace, entry k for point k. The scans read no entry older than
// eight steps back, so a ring of sixteen entries holds a history of any length.
class XHistory {
public:
    std::int64_t& operator[](std::int64_t k) { return columns_[static_cast<std::size_t>(k & 15)]; }
    std::int64_t at(std::int64_t k) const { return columns_[static_cast<std::size_t>(k & 15)]; }

    // The X step of step k; there is none before step 1.
    std::int64_t step(std::int64_t k) const { return k >= 1 ? at(k) - at(k - 1) : 0; }

private:
    std::array<std::int64_t, 16> columns_{};
};

// The drift of up to the last five X steps, newest first, less the earlier steps (up to the seventh
// back) that run against it: a turn is sharp when more than 7 columns remain.
bool turnsSharply(const XHistory& history, std::int64_t p) {
    std::int64_t sum = 0;
    std::int64_t k = p;
    for (; k >= p - 4 && k > 0; --k) {
        sum += history.step(k);
        if (std::abs(sum) > driftLimit) break;
    }
    if (std::abs(sum) <= driftLimit) return false;
    for (k = k - 1; k >= p - 7 && k > 0; --k) {
        const std::int64_t s = history.step(k);
        if (s * sum <= 0) {
            sum += s;
            if (std::abs(sum) <= driftLimit) break;
        }
    }
    return std::abs(sum) > driftLimit;
}

// The direction of the newest of the last three X steps that moved; 0 when none of them moved.
int turnSign(const XHistory& history, std::int64_t p) {
    for (std::int64_t k = p; k >= p - 2; --k) {
        const std::int64_t s = history.step(k);
        if (s != 0) return s > 0 ? 1 : -1;
    }
    return 0;
}

}  // namespace

void MRC::traceFilament(Index startVoxel, Index endVoxel, PointList& maxDensityVoxels, int maximumXShiftInBoundngBox,
                        int /*filamentID*/) {
    const int d = filamentDirection;
    Index current = startVoxel;
    std::int64_t p = 0;
    XHistory history;
    history[0] = current.xIndex;

    while (true) {
        resetDensityOfBoundingBox(current, boundingBoxHalfWidth);
        if (d == 1 && current.yIndex > endVoxel.yIndex) break;
        if (d == -1 && current.yIndex < endVoxel.yIndex) break;

        Index next = current;
        float meanDensity = 0;
        findNextReferenceVoxel(current, next, stepRows, maximumXShiftInBoundngBox, meanDensity);
        ++p;
        bool damps = false;
        if (next.xIndex != -1) {
            history[p] = next.xIndex;
            damps = turnsSharply(history, p);
        }
        current = next;

        // A pass whose last three steps did not move has no turn to pull back against.
        const int sign = damps ? turnSign(history, p) : 0;
        if (sign != 0) {
            current.xIndex = next.xIndex - dampingShift * sign;
            history[p] = current.xIndex;
            const std::int64_t m = std::min(p, dampedSteps);
            const std::int64_t removed = std::min<std::int64_t>(m, static_cast<std::int64_t>(maxDensityVoxels.size()));
            maxDensityVoxels.resize(maxDensityVoxels.size() - static_cast<std::size_t>(removed));
            for (std::int64_t j = m; j >= 1; --j) {
                history[p - j] -= sign * (6 - j);
                Coordinate point;
                getCoordinateFromIndex(static_cast<int>(history.at(p - j)),
                                       current.yIndex - stepRows * d * static_cast<int>(j), current.zIndex, point);
                maxDensityVoxels.push_back(point);
            }
        }

        if (current.xIndex == -1) break;
        Coordinate point;
        getCoordinateFromIndex(current.xIndex, current.yIndex, current.zIndex, point);
        maxDensityVoxels.push_back(point);
    }
    if (!maxDensityVoxels.empty()) maxDensityVoxels.pop_back();
}
