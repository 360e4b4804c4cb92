/*
 * Answers geometric questions about filaments held as point lists. Each query sorts a copy into
 * tracing order, and valueAtY reads X or Z at a given Y, holding the end value beyond either end.
 * The overlap and divergence tests compare every point of A with B's X at that Y and B's Z. The
 * first point that fails passes to goBackwardUntilNoIntersectionOrDiversion, which steps back in Y
 * to a restart row where the two lie 10 to 15 X pixels apart. filamentDirection decides which side
 * of Y counts as before; any value other than 1 uses the descending comparisons.
 */
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "filament/FilamentFileAccess.h"
#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"
#include "filament/SortOrders.h"
#include "mapcore/MRC.h"

namespace {

using Axis = float Coordinate::*;
using PointTest = bool (MRC::*)(float, float, float, float);

// Stands for a missing value: every comparison with it is false, so a missing X fails both tests
// and the gap check.
constexpr float notANumber = std::numeric_limits<float>::quiet_NaN();

// Sorts the copy it is given and returns it, leaving the caller's list unsorted.
PointList inTracingOrder(PointList points) {
    std::sort(points.begin(), points.end(), sortBasedOnYCoord);
    return points;
}

bool liesBefore(float y, float pointY) { return filamentDirection == 1 ? y < pointY : y > pointY; }

bool liesAfter(float y, float pointY) { return filamentDirection == 1 ? y > pointY : y < pointY; }

bool bracket(const Coordinate& p, const Coordinate& q, float y) {
    // Both ends are inclusive, so a y equal to a point's Y matches the first pair containing it.
    return filamentDirection == 1 ? p.yCor <= y && y <= q.yCor : p.yCor >= y && y >= q.yCor;
}

// The filament's value on the axis at y, for a filament in tracing order: the end value beyond either
// end, otherwise interpolated in the first pair of points around y. None for an empty filament, and
// none for a y that is no number.
std::optional<float> valueAtY(const PointList& filament, float y, Axis axis) {
    if (filament.empty()) return std::nullopt;
    if (liesBefore(y, filament.front().yCor)) return filament.front().*axis;
    if (liesAfter(y, filament.back().yCor)) return filament.back().*axis;
    for (std::size_t i = 0; i + 1 < filament.size(); ++i) {
        const Coordinate& p = filament[i];
        const Coordinate& q = filament[i + 1];
        // For example, p at Y 10 with X 2 and q at Y 20 with X 6 give, at y 15, a fraction of 0.5
        // and an X of 4.
        if (bracket(p, q, y)) return p.*axis + (q.*axis - p.*axis) * ((p.yCor - y) / (p.yCor - q.yCor));
    }
    // A single point never enters the loop; it answers only for its own exact Y.
    if (filament.size() == 1 && filament.front().yCor == y) return filament.front().*axis;
    return std::nullopt;
}

// The first point of A (in A's own order) at which the test holds against B's X at that Y and B's first
// Z; an empty A or B has no such point.
void findFirstOffendingPoint(MRC& map, PointTest test, const PointList& filamentA, const PointList& filamentB,
                             bool& found, float& restartY) {
    found = false;
    if (filamentB.empty()) return;
    const PointList orderedB = inTracingOrder(filamentB);
    // Z is read from filamentB in its given order, not from orderedB.
    const float zOfB = filamentB.front().zCor;
    for (const Coordinate& point : filamentA) {
        const float xOfB = valueAtY(orderedB, point.yCor, &Coordinate::xCor).value_or(notANumber);
        if ((map.*test)(point.xCor, point.zCor, xOfB, zOfB)) {
            found = true;
            // Only the first offending point counts; the backward walk then sets restartY.
            map.goBackwardUntilNoIntersectionOrDiversion(point.yCor, filamentA, filamentB, restartY);
            return;
        }
    }
}

}  // namespace

void MRC::findXCrspndToY(float y, PointList filament, float& x) {
    // x keeps its old value when there is no answer, for an empty filament or a y that is not a
    // number.
    if (const auto value = valueAtY(inTracingOrder(std::move(filament)), y, &Coordinate::xCor)) x = *value;
}

void MRC::findZCrspndToY(float y, PointList filament, float& z) {
    if (const auto value = valueAtY(inTracingOrder(std::move(filament)), y, &Coordinate::zCor)) z = *value;
}

bool MRC::isPointOnFilament(float y, PointList filament) {
    if (filament.empty()) return false;
    const PointList ordered = inTracingOrder(std::move(filament));
    // The span is inclusive: with direction 1 and points from Y 10 to 30, both 10 and 30 lie on
    // the filament.
    return !liesBefore(y, ordered.front().yCor) && !liesAfter(y, ordered.back().yCor);
}

bool MRC::doesOverlap(float x1, float z1, float x2, float z2) {
    // With pixel sizes of 1 and no added tolerance, an X gap of 3 overlaps and 3.5 does not; Z
    // must differ by less than 2.
    return std::fabs(z1 - z2) < 2 * getApixZ() && std::fabs(x1 - x2) <= 3 * getApixX() + restrictionBasedOnIteration;
}

bool MRC::doesDiverge(float x1, float z1, float x2, float z2) {
    // Diverging means more than 20 X pixels apart while still less than 3 Z pixels apart.
    return std::fabs(x1 - x2) > 20 * getApixX() && std::fabs(z1 - z2) < 3 * getApixZ();
}

void MRC::checkOverlapping(PointList filamentA, PointList filamentB, bool& found, float& restartY) {
    findFirstOffendingPoint(*this, &MRC::doesOverlap, filamentA, filamentB, found, restartY);
}

void MRC::checkDiversion(PointList filamentA, PointList filamentB, bool& found, float& restartY) {
    findFirstOffendingPoint(*this, &MRC::doesDiverge, filamentA, filamentB, found, restartY);
}

void MRC::goBackwardUntilNoIntersectionOrDiversion(float y, PointList filamentA, PointList filamentB,
                                                   float& restartY) {
    const PointList orderedA = inTracingOrder(std::move(filamentA));
    const PointList orderedB = inTracingOrder(std::move(filamentB));
    const double apixX = getApixX();
    const double apixY = getApixY();
    const int dir = filamentDirection;

    float stepY = y;
    for (int step = 0; step < 100; ++step) {
        // Each step moves 5 Y pixels against the tracing direction, for at most 100 steps.
        stepY = static_cast<float>(stepY - 5 * apixY * dir);
        const float gap = std::fabs(valueAtY(orderedA, stepY, &Coordinate::xCor).value_or(notANumber) -
                                    valueAtY(orderedB, stepY, &Coordinate::xCor).value_or(notANumber));
        // The first stepped row whose X gap lies between 10 and 15 X pixels, inclusive, becomes
        // the restart row.
        if (10 * apixX <= gap && gap <= 15 * apixX) {
            restartY = stepY;
            return;
        }
    }

    restartY = static_cast<float>(y - 100 * apixY * dir);
    // The Y coordinate of row nyStart + mrcBeginY. For example, with direction 1, apixY 2, origin
    // 0 and a start-row sum of 10, it is 20; a y of 150 gives -50, which becomes 22.
    const float startRowY = static_cast<float>((static_cast<double>(nyStart) + mrcBeginY) * apixY + yOrigin);
    const bool atOrBeforeStartRow = dir == 1 ? restartY <= startRowY : restartY >= startRowY;
    if (atOrBeforeStartRow) restartY = static_cast<float>(startRowY + apixY * dir);
}

float MRC::calculateXcoordDistanceBetweenFilamentEndpoints(int i, int j) {
    PointList filamentA;
    PointList filamentB;
    bool bothIndicesValid = true;
    for (auto [index, filament] : {std::pair{i, &filamentA}, std::pair{j, &filamentB}}) {
        if (index < 0 || index >= numberOfFilament)
            bothIndicesValid = false;
        else
            readFilamentFile(*this, retracedFilamentFile(index), *filament);
    }
    // An index outside [0, numberOfFilament) or an empty file yields NaN.
    if (!bothIndicesValid || filamentA.empty() || filamentB.empty()) return notANumber;

    filamentA = inTracingOrder(std::move(filamentA));
    filamentB = inTracingOrder(std::move(filamentB));
    const Coordinate& endA = filamentA.back();
    const Coordinate& endB = filamentB.back();
    // The distance is measured at the Y of whichever last point has the smaller Y, between that
    // end's X and the other filament's X there.
    if (endB.yCor > endA.yCor)
        return std::fabs(endA.xCor - valueAtY(filamentB, endA.yCor, &Coordinate::xCor).value_or(notANumber));
    return std::fabs(endB.xCor - valueAtY(filamentA, endB.yCor, &Coordinate::xCor).value_or(notANumber));
}
