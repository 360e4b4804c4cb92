/*
 * Smooths filament point lists by repeated three-point averaging of X alone, which keeps Y, Z and
 * both end points, or by repeated midpoint passes over all three coordinates, each pass reading
 * one buffer and filling the other. smoothFilamentWithID smooths a retraced filament file chunk by
 * chunk, then as a whole, and writes it back; smoothFilamentWithFilename thins a CMM file before
 * smoothing.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "filament/FilamentFileAccess.h"
#include "filament/FilamentFileNames.h"
#include "mapcore/MRC.h"

namespace {

// Points per chunk in smoothFilamentWithID; the last chunk holds what remains, e.g. 45 points give
// chunks of 20, 20 and 5.
constexpr std::size_t chunkLength = 20;
constexpr int smoothingPasses = 50;
constexpr int midpointPasses = 10;

// One pass of three-point averages of X; the first and last points are kept, and a single point is
// kept twice, as both.
void threePointPass(const PointList& points, PointList& smoothed) {
    smoothed.clear();
    if (points.empty()) return;
    smoothed.push_back(points.front());
    for (std::size_t j = 1; j + 1 < points.size(); ++j) {
        Coordinate point = points[j];
        point.xCor = (points[j].xCor + points[j - 1].xCor + points[j + 1].xCor) / 3;
        smoothed.push_back(point);
    }
    smoothed.push_back(points.back());
}

// One pass of midpoints: the first point is kept and every other point moves to the midpoint between
// itself and its predecessor.
void midpointPass(const PointList& points, PointList& smoothed) {
    smoothed.clear();
    if (points.empty()) return;
    smoothed.push_back(points.front());
    for (std::size_t j = 1; j < points.size(); ++j)
        smoothed.push_back({(points[j].xCor + points[j - 1].xCor) / 2, (points[j].yCor + points[j - 1].yCor) / 2,
                            (points[j].zCor + points[j - 1].zCor) / 2});
}

}  // namespace

void MRC::copyFilamentCoordinates(PointList& destination, PointList source) {
    destination.clear();
    destination.insert(destination.end(), source.begin(), source.end());
}

void MRC::smoothFilamentUsingInterpolation(PointList& filament, int passes) {
    PointList work;
    copyFilamentCoordinates(work, filament);
    PointList next;
    for (int pass = 0; pass < passes; ++pass) {
        threePointPass(work, next);
        work.swap(next);
    }
    filament = std::move(work);
}

// After 10 passes each point is a binomial average of itself and up to 10 predecessors, the first
// point standing in for missing ones: for points a, b the second ends at a + (b - a) / 1024.
void MRC::smoothFilamentUsingInterpolation(PointList& filament) {
    PointList work;
    copyFilamentCoordinates(work, filament);
    PointList next;
    for (int pass = 0; pass < midpointPasses; ++pass) {
        midpointPass(work, next);
        work.swap(next);
    }
    filament = std::move(work);
}

void MRC::smoothFilamentWithID(int id) { smoothFilamentWithID(id, 2); }

// Both stages always run 50 passes, whatever pass count the caller gives.
void MRC::smoothFilamentWithID(int id, int passes) {
    passes = smoothingPasses;
    PointList retraced;
    readFilamentFile(*this, retracedFilamentFile(id), retraced);

    PointList smoothed;
    // The first and last retraced points are added again around the chunks, so n points come out
    // as n + 2, or n + 3 when the last chunk holds one point, which its smoothing doubles; an
    // empty file gives an empty written list.
    if (!retraced.empty()) {
        smoothed.push_back(retraced.front());
        for (std::size_t first = 0; first < retraced.size(); first += chunkLength) {
            const std::size_t last = std::min(first + chunkLength, retraced.size());
            PointList chunk(retraced.begin() + static_cast<std::ptrdiff_t>(first),
                            retraced.begin() + static_cast<std::ptrdiff_t>(last));
            smoothFilamentUsingInterpolation(chunk, passes);
            smoothed.insert(smoothed.end(), chunk.begin(), chunk.end());
        }
        smoothed.push_back(retraced.back());
        smoothFilamentUsingInterpolation(smoothed, passes);
    }
    writeFilamentFile(smoothedFilamentFile(id), smoothed, "3_interval_bktrk_filament_smoothed_" + std::to_string(id),
                      id);
}

void MRC::smoothFilamentWithFilename(std::string filename, PointList& filament) {
    PointList points;
    readCoordinateFromCMMFile(points, filename);
    // Points 0, 2, 4 and so on are appended to whatever filament already holds, and the whole list
    // is smoothed; the last read point is then added unsmoothed.
    for (std::size_t i = 0; i < points.size(); i += 2) filament.push_back(points[i]);
    smoothFilamentUsingInterpolation(filament);
    if (!points.empty()) filament.push_back(points.back());
}
