#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "filament/SortOrders.h"
#include "mapcore/MRC.h"
#include "membrane/MembraneSettings.h"

namespace {

constexpr int segmentFileId = 123;

PointList sortedAlongTrace(PointList points) {
    std::sort(points.begin(), points.end(), sortBasedOnYCoord);
    return points;
}

// The leading run of points from the third on whose X step changes by at most the limit; a change
// that is not a number ends the run.
PointList goodMembranePoints(const PointList& segment, double smoothnessLimit) {
    PointList good;
    for (std::size_t j = 2; j < segment.size(); ++j) {
        const float xDiff1 = segment[j - 1].xCor - segment[j - 2].xCor;
        const float xDiff2 = segment[j].xCor - segment[j - 1].xCor;
        const float change = std::fabs(xDiff1 - xDiff2);
        if (!(static_cast<double>(change) <= smoothnessLimit)) break;
        good.push_back(segment[j]);
    }
    return good;
}

// The segment's good points continued by the reference's from position m on, moved in X and Z so
// that they join the segment's last good point.
PointList extendAlongReference(PointList points, const PointList& reference) {
    const std::size_t m = points.size();
    const float xDist = reference[m - 1].xCor - points[m - 1].xCor;
    const float zDist = reference[m - 1].zCor - points[m - 1].zCor;
    for (std::size_t j = m; j < reference.size(); ++j)
        points.push_back({reference[j].xCor - xDist, reference[j].yCor, reference[j].zCor - zDist});
    return points;
}

}  // namespace

void MRC::fixNWriteMembrane(std::vector<PointList> membraneSegment, int arcID) {
    const double smoothnessLimit = 8 * getApixX();
    std::vector<PointList> goodMembraneSegments;
    int bestSegment = -1;
    int maxNumOfPoints = -10000000;
    for (std::size_t i = 0; i < membraneSegment.size(); ++i) {
        PointList goodPoints = goodMembranePoints(sortedAlongTrace(membraneSegment[i]), smoothnessLimit);
        if (static_cast<int>(goodPoints.size()) > maxNumOfPoints) {
            maxNumOfPoints = static_cast<int>(goodPoints.size());
            bestSegment = static_cast<int>(i);
        }
        goodMembraneSegments.push_back(std::move(goodPoints));
    }
    std::printf("Done, best segment:%d\n", bestSegment);
    if (bestSegment < 0) return;

    const PointList bestSegmentsPoints = sortedAlongTrace(goodMembraneSegments[bestSegment]);
    for (std::size_t i = 0; i < goodMembraneSegments.size(); ++i) {
        if (static_cast<int>(i) == bestSegment) continue;
        const PointList points = sortedAlongTrace(goodMembraneSegments[i]);
        if (points.empty()) continue;
        writeDataInCMMFormat(membraneOutputFilenameFinal + std::to_string(arcID) + "_" + std::to_string(i) + "_.cmm",
                             extendAlongReference(points, bestSegmentsPoints), std::to_string(i), segmentFileId);
    }
}
