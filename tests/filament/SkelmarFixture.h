#pragma once

#include <filesystem>
#include <initializer_list>
#include <string>

#include "filament/FilamentFileNames.h"
#include "filament/FilamentSettings.h"
#include "mapcore/MRC.h"
#include "tests/mapcore/MapFixture.h"
#include "tests/support/Console.h"
#include "tests/support/TestMaps.h"

// The process-wide state of one tracer run in a fresh folder: the three output folders and prefixes
// as the driver makes them, the direction, and per-filament tables for `filaments` filaments whose
// seed planes open at the given filament numbers.
inline void startTracerRun(const TempDir& dir, int direction, int filaments = 0,
                           std::initializer_list<int> planeStarts = {0}) {
    const std::string out = dir.path();
    for (const char* folder : {"/filaments_traced/", "/filaments_retraced/", "/finals_filament_smoothed/"})
        std::filesystem::create_directory(out + folder);
    filamentOutputFilenameAfterTracing = out + "/filaments_traced//filament_";
    filamentOutputFilenameAfterBacktracking = out + "/filaments_retraced//filament_backtracked_";
    filamentOutputFilenameAfterSmoothing = out + "/finals_filament_smoothed//filament_smoothed_";
    filamentDirection = direction;
    numberOfFilament = filaments;
    mrcBeginY = 0;
    mrcEndY = 0;
    isFirstFilemantOnPlane.assign(filaments, false);
    for (int start : planeStarts)
        if (start < filaments) isFirstFilemantOnPlane[start] = true;
    filamentEndPointDistance.assign(filaments, 0.0f);
}

// Points at one X and Z on the rows first, first + step, ... up to last (voxel size 1, origin 0).
inline PointList straightFilament(float x, float z, int first, int last, int step = 21) {
    PointList points;
    for (int y = first; step > 0 ? y <= last : y >= last; y += step)
        points.push_back({x, static_cast<float>(y), z});
    return points;
}

inline PointList readMarkers(MRC& map, const std::string& file) {
    PointList points;
    captureStdout([&] { map.readCoordinateFromCMMFile(points, file); });
    return points;
}

// The marker-set name on the head line of a marker file.
inline std::string markerSetName(const std::string& file) {
    const std::string text = readWholeFile(file);
    const std::string key = "name=\"";
    const std::size_t start = text.find(key);
    if (start == std::string::npos) return "";
    const std::size_t end = text.find('"', start + key.size());
    return text.substr(start + key.size(), end - start - key.size());
}
