#include <iostream>

#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"

namespace {

enum class Check { Overlap, Diversion };

// Against the next filament an overlap retraces toward smaller X (side 1) and a divergence toward
// larger X (side -1); against the previous filament the two swap.
int sideOfRepair(Check check, FilamentComparisonOrder order) {
    const int overlapSide = order == NextFilament ? 1 : -1;
    return check == Check::Overlap ? overlapSide : -overlapSide;
}

// Walks tested against neighbour; when it finds an offending point, restartY receives the Y to retrace from.
bool findProblem(MRC& map, Check check, const PointList& tested, const PointList& neighbour, float& restartY) {
    bool found = false;
    if (check == Check::Overlap)
        map.checkOverlapping(tested, neighbour, found, restartY);
    else
        map.checkDiversion(tested, neighbour, found, restartY);
    return found;
}

void repair(MRC& map, Check check, float restartY, const PointList& repaired, const PointList& reference,
            FilamentComparisonOrder order, int id) {
    map.fixAllFilament(restartY, repaired, reference, 1, sideOfRepair(check, order), order, id);
}

PointList readFilament(MRC& map, const std::string& file) {
    PointList filament;
    map.readNSortFilamentFromCMM(file, filament);
    return filament;
}

// The step of a filament that opens its plane (rows 1 and 2); returns the next filament to visit.
int stepOfFirstOnPlane(MRC& map, int i, const PointList& filamentA) {
    const PointList filamentB = readFilament(map, retracedFilamentFile(i + 1));
    const float gapToNext = map.calculateXcoordDistanceBetweenFilamentEndpoints(i, i + 1);
    const float gapAfterNext = map.calculateXcoordDistanceBetweenFilamentEndpoints(i + 1, i + 2);
    float restartY = 0;
    if (gapToNext > gapAfterNext) {
        const bool overlaps = findProblem(map, Check::Overlap, filamentA, filamentB, restartY);
        if (overlaps) repair(map, Check::Overlap, restartY, filamentA, filamentB, NextFilament, i);
        const bool diverges = findProblem(map, Check::Diversion, filamentA, filamentB, restartY);
        if (diverges) repair(map, Check::Diversion, restartY, filamentA, filamentB, NextFilament, i);
        if (!overlaps && !diverges) map.smoothFilamentWithID(i);
        return i + 2;
    }
    const bool overlaps = findProblem(map, Check::Overlap, filamentB, filamentA, restartY);
    if (overlaps) repair(map, Check::Overlap, restartY, filamentA, filamentB, NextFilament, i);
    const bool diverges = findProblem(map, Check::Diversion, filamentB, filamentA, restartY);
    if (diverges) repair(map, Check::Diversion, restartY, filamentB, filamentA, PreviousFilament, i + 1);
    if (!overlaps && !diverges) map.smoothFilamentWithID(i + 1);
    return i + 1;
}

// The step of a filament inside its plane (rows 3 and 4).
void stepInsidePlane(MRC& map, int i, const PointList& filamentA) {
    if (isFirstFilemantOnPlane[i - 1] || isFirstFilemantOnPlane[i + 1]) return;
    const float gapToNext = map.calculateXcoordDistanceBetweenFilamentEndpoints(i, i + 1);
    const float gapBehind = map.calculateXcoordDistanceBetweenFilamentEndpoints(i - 1, i - 2);
    if (gapBehind > gapToNext) return;

    float restartY = 0;
    const PointList previous = readFilament(map, smoothedFilamentFile(i - 1));
    const bool diverges = findProblem(map, Check::Diversion, filamentA, previous, restartY);
    if (diverges) repair(map, Check::Diversion, restartY, filamentA, previous, PreviousFilament, i);
    const PointList previousAgain = readFilament(map, smoothedFilamentFile(i - 1));
    const bool overlaps = findProblem(map, Check::Overlap, filamentA, previousAgain, restartY);
    if (overlaps) repair(map, Check::Overlap, restartY, filamentA, previousAgain, PreviousFilament, i);
    if (!diverges && !overlaps) map.smoothFilamentWithID(i);
}

// One visit of a further sweep: filament m against its neighbour j; each repair's reference also holds
// the neighbour's smoothed points.
void visitInSweep(MRC& map, int m, FilamentComparisonOrder order) {
    const int j = m + order;
    const PointList filamentA = readFilament(map, retracedFilamentFile(m));
    float restartY = 0;
    for (const Check check : {Check::Diversion, Check::Overlap}) {
        PointList reference = readFilament(map, retracedFilamentFile(j));
        if (!findProblem(map, check, filamentA, reference, restartY)) continue;
        map.readNSortFilamentFromCMM(smoothedFilamentFile(j), reference);
        repair(map, check, restartY, filamentA, reference, order, m);
    }
}

}  // namespace

void MRC::findNFixOverlapingFilaments() {
    std::cout << "Phase 2 Starts: tracing using both density and distance" << std::endl << std::endl;
    normalizeDensity();

    const int n = numberOfFilament;
    int i = 0;
    while (i < n - 1) {
        const PointList filamentA = readFilament(*this, retracedFilamentFile(i));
        if (isFirstFilemantOnPlane[i]) {
            i = stepOfFirstOnPlane(*this, i, filamentA);
        } else {
            stepInsidePlane(*this, i, filamentA);
            i += 1;
        }
    }

    std::cout << "Iteration 1 Complete" << std::endl;
    retracingStep2();
}

// Three sweeps: down against the next filament, up against the previous one, down again.
void MRC::retracingStep2() {
    const int n = numberOfFilament;
    const FilamentComparisonOrder sweepOrders[] = {NextFilament, PreviousFilament, NextFilament};
    for (int k = 0; k < 3; ++k) {
        const FilamentComparisonOrder order = sweepOrders[k];
        if (order == NextFilament) {
            for (int m = n - 2; m > 0; --m) visitInSweep(*this, m, order);
        } else {
            for (int m = 1; m < n - 1; ++m) visitInSweep(*this, m, order);
        }
        std::cout << "Iteration " << k + 2 << " Completes" << std::endl;
    }
}
