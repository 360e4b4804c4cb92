#include "filament/SevenPeakFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>

#include "mapcore/output/Failure.h"

VoxelArray<float> gaussianPeakCube;

namespace {

constexpr float unfilteredResponse = -5;
constexpr int templateRows = 50;
constexpr int templateColumns = 45;

struct Peak {
    int columnMean;
    int rowMean;  // a Z offset
};

// In the order in which their values are added: peak 2 first, then peak 1, then peaks 3 to 7.
constexpr Peak sevenPeaks[] = {{29, -15}, {14, -15}, {7, 0}, {22, 0}, {37, 0}, {14, 15}, {29, 15}};

// Consecutive outputs along Z that one pass of the template computes together.
constexpr int lanes = 32;

// The columns of one section in Z, each preceded by hz zeros and followed by enough zeros for every
// tap of the last run of outputs, so that the taps outside the map in Z need no test. Adding +0 leaves a
// single-precision sum unchanged unless the sum is -0, which a sum started at +0 never becomes; the
// padded taps therefore contribute exactly nothing.
class ZeroPaddedSection {
public:
    ZeroPaddedSection(const VoxelArray<float>& cube, int section, int xBegin, int xEnd, int rows, int hz)
        : xBegin_(xBegin), stride_(static_cast<std::int64_t>(cube.nz()) + rows + lanes),
          cells_(static_cast<std::size_t>(std::max(xEnd - xBegin, 0) * stride_), 0.0f) {
        for (int x = xBegin; x < xEnd; ++x) std::copy_n(cube.row(x, section), cube.nz(), cellsOf(x) + hz);
    }

    // The padded column x: index hz + z holds voxel z.
    const float* column(int x) const { return cells_.data() + (x - xBegin_) * stride_; }

private:
    float* cellsOf(int x) { return cells_.data() + (x - xBegin_) * stride_; }

    int xBegin_;
    std::int64_t stride_;
    std::vector<float> cells_;
};

// The responses of the outputs z0 to z0 + lanes - 1 of column x. Each output's sum takes its terms in
// the order rows, then columns, as a plain loop over that output alone would.
void filterRun(const ZeroPaddedSection& section, const FilterTemplate& filter, int x, int z0, int cBegin, int cEnd,
               int hx, float (&sums)[lanes]) {
    std::fill(std::begin(sums), std::end(sums), 0.0f);
    const int rows = static_cast<int>(filter.size());
    for (int r = 0; r < rows; ++r) {
        const float* weights = filter[r].data();
        for (int c = cBegin; c < cEnd; ++c) {
            const float weight = weights[c];
            const float* cells = section.column(x + c - hx) + z0 + r;
            for (int j = 0; j < lanes; ++j) sums[j] += weight * cells[j];
        }
    }
}

void sumResponsesIntoFirstSlot(VoxelArray<float>& responses, int passes) {
    for (int x = 0; x < responses.nx(); ++x) {
        float* first = responses.row(x, 0);
        for (int s = 0; s < passes; ++s) {
            const float* slot = responses.row(x, s);
            for (int z = 0; z < responses.nz(); ++z) first[z] = slot[z] + first[z];
        }
    }
}

}  // namespace

FilterRegion centralThreeFifths(int nx, int nz) { return {nx / 5, nx - nx / 5, nz / 5, nz - nz / 5}; }

FilterRegion wholeSection(int nx, int nz) { return {0, nx, 0, nz}; }

void filterSection(const VoxelArray<float>& cube, int section, const FilterTemplate& filter,
                   const FilterRegion& region, VoxelArray<float>& responses, int slot) {
    if (region.xBegin >= region.xEnd || region.zBegin >= region.zEnd) return;
    const int nx = cube.nx();
    const int rows = static_cast<int>(filter.size());
    const int columns = static_cast<int>(filter.front().size());
    const int hx = columns / 2;
    const int hz = rows / 2;
    // Sums of a column and a template width are formed in 64 bits: near the int limit they pass it.
    const ZeroPaddedSection padded(cube, section, std::max(region.xBegin - hx, 0),
                                   static_cast<int>(std::min<std::int64_t>(std::int64_t{region.xEnd} + columns - 1 - hx, nx)),
                                   rows, hz);
    float sums[lanes];
    for (int x = region.xBegin; x < region.xEnd; ++x) {
        // Template columns whose X lies outside the map are skipped.
        const int cBegin = std::max(0, hx - x);
        const int cEnd = static_cast<int>(std::min<std::int64_t>(columns, std::int64_t{nx} - x + hx));
        float* out = responses.row(x, slot);
        for (int z0 = region.zBegin; z0 < region.zEnd; z0 += lanes) {
            filterRun(padded, filter, x, z0, cBegin, cEnd, hx, sums);
            std::copy_n(sums, std::min(lanes, region.zEnd - z0), out + z0);
        }
    }
}

void runSevenPeakFilterStage(MRC& map, int seedSection, const FilterStage& stage) {
    map.initializeGaussianPeakCube();
    std::vector<FilterTemplate> templates;
    map.generateSevenPeaksGaussianMatrix(templates);
    std::printf("number of matrix: %d\n", static_cast<int>(templates.size()));
    const FilterTemplate filter = templates.front();

    if (stage.announcesPasses) std::cout << "Apply  7 peaks Gaussian Directional Filter:" << std::endl;
    const int passes = static_cast<int>(stage.sections.size());
    for (int i = 0; i < passes; ++i) {
        if (stage.announcesPasses)
            std::cout << "Applying Gaussian 7 peaks to cross-section: " << stage.sections[i] << std::endl;
        filterSection(map.cube, stage.sections[i], filter, stage.region, gaussianPeakCube, i);
    }
    std::cout << stage.closingLine << std::endl;

    sumResponsesIntoFirstSlot(gaussianPeakCube, passes);
    map.copyGaussianPeakCubeToMRCCube(seedSection, 0);
    gaussianPeakCube.release();
}

void MRC::initializeGaussianPeakCube() {
    gaussianPeakCube.allocate(nx, gaussianPeakSlots, nz, "the filter responses");
    std::fill(gaussianPeakCube.data(), gaussianPeakCube.data() + gaussianPeakCube.size(), unfilteredResponse);
}

void MRC::calculatePeakValue(float& value, int a, int b, float meanA, float meanB, float sigmaA, float sigmaB) {
    const float pi = 3.1416f;
    const float u = (static_cast<float>(a) - meanA) / sigmaA;
    const float v = (static_cast<float>(b) - meanB) / sigmaB;
    const float e = std::exp(-0.5f * (v * v + u * u));
    const float divisor = static_cast<float>(static_cast<double>(2 * pi) * sigmaA * sigmaB);
    value = e / divisor;
}

void MRC::generateSevenPeaksGaussianMatrix(std::vector<FilterTemplate>& templates) {
    FilterTemplate filter(templateRows);
    for (int c = 0; c < templateColumns; ++c) {
        for (int b = -templateRows / 2; b < templateRows / 2; ++b) {
            float sum = 0;
            for (const Peak& peak : sevenPeaks) {
                float value;
                calculatePeakValue(value, c, b, static_cast<float>(peak.columnMean), static_cast<float>(peak.rowMean),
                                   1, 1);
                sum += value;
            }
            filter[b + templateRows / 2].push_back(sum);
        }
    }
    templates.push_back(filter);
}

void MRC::copyGaussianPeakCubeToMRCCube(int yIndex, int halfWidth) {
    if (!gaussianPeakCube.hasShape(nx, gaussianPeakSlots, nz))
        exitWithError("No filter responses to copy: the response cube does not exist for this map");
    const std::int64_t first = std::max<std::int64_t>(static_cast<std::int64_t>(yIndex) - halfWidth, 0);
    const std::int64_t last = std::min<std::int64_t>(static_cast<std::int64_t>(yIndex) + halfWidth, ny - 1);
    for (std::int64_t s = first; s <= last; ++s) {
        for (int x = 0; x < nx; ++x)
            std::copy_n(gaussianPeakCube.row(x, 0), nz, cube.row(x, static_cast<int>(s)));
    }
}
