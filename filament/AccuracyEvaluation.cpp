/*
 * Scores smoothed filaments against reference filaments. For each filament index it reads both
 * traces and walks the map's Y rows from mrcBeginY toward mrcEndY in filamentDirection. At each
 * row that lies within both filaments' Y spans, it takes the absolute gap between their
 * interpolated X values. It prints each filament's total, row count, mean and largest gap, then
 * the mean of the per-filament means.
 */
#include "filament/AccuracyEvaluation.h"

#include <cmath>
#include <iostream>
#include <string>

#include "filament/FilamentFileAccess.h"
#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"

namespace {

// The rows from mrcBeginY toward mrcEndY, end excluded; no row for a direction other than 1 or -1.
bool isRowShortOfEnd(int y) {
    if (filamentDirection == 1) return y < mrcEndY;
    if (filamentDirection == -1) return y > mrcEndY;
    return false;
}

// For example, index 3 gives the experimental prefix followed by "3.cmm".
std::string referenceFilamentFile(int i) { return experimentalFilamentFilename + std::to_string(i) + ".cmm"; }

}  // namespace

// Gives an ascending strict order on error, as std::sort needs.
bool sortBasedOnError(FilamentError first, FilamentError second) { return first.error < second.error; }

float calculateDistance(Coordinate first, Coordinate second) {
    const float dx = first.xCor - second.xCor;
    const float dz = first.zCor - second.zCor;
    // For example, X-Z offsets of 3 and 4 give 5.
    return std::sqrt(dx * dx + dz * dz);
}

void MRC::readAndCalculateAccuracy() {
    float sumOfAverages = 0;
    for (int i = 0; i < numberOfFilament; ++i) {
        PointList smoothed;
        PointList reference;
        readFilamentFile(*this, smoothedFilamentFile(i), smoothed);
        readCoordinateFromCMMFile(reference, referenceFilamentFile(i));

        float total = 0;
        int nofPoint = 0;
        // Starts far below any absolute gap, so the first counted row sets it; it stays at this
        // value when no row counts.
        float maxDistance = -100000000;
        // An empty list has no Y span, so its filament counts no row.
        const bool bothHavePoints = !smoothed.empty() && !reference.empty();
        for (int y = mrcBeginY; bothHavePoints && isRowShortOfEnd(y); y += filamentDirection) {
            Coordinate row;
            // Only the Y coordinate of row y is used; the X and Z indices are placeholders.
            getCoordinateFromIndex(0, y, 0, row);
            const float rowY = row.yCor;
            // Rows beyond either filament's ends are skipped, so values clamped at an end never
            // enter the score.
            if (!isPointOnFilament(rowY, smoothed) || !isPointOnFilament(rowY, reference)) continue;
            float xs = 0;
            float xr = 0;
            // Each call sorts its own copy into tracing order before interpolating.
            findXCrspndToY(rowY, smoothed, xs);
            findXCrspndToY(rowY, reference, xr);
            const float d = std::fabs(xs - xr);
            total += d;
            nofPoint += 1;
            if (d > maxDistance) maxDistance = d;
        }
        const float avg = total / static_cast<float>(nofPoint);
        std::cout << "filament: " << i << " is total: " << total << " nofPoint: " << nofPoint << " avg: " << avg
                  << " maxDistance: " << maxDistance << std::endl
                  << std::endl;
        // Every filament's mean weighs the same, however many rows it counted.
        sumOfAverages += avg;
    }
    std::cout << "Average Error For " << numberOfFilament
              << " Filaments: " << sumOfAverages / static_cast<float>(numberOfFilament) << std::endl;
}
