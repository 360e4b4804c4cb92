#pragma once

#include <string>
#include <vector>

// Process-wide settings of the filament programs.

// Tracing direction: Skelmar sets it from its direction word; Prennock keeps -1.
extern int filamentDirection;

// Per-filament tables, indexed by the filament's position in the sorted seed list; phase 1 sizes
// them to the seed count.
extern std::vector<bool> isFirstFilemantOnPlane;
extern std::vector<float> filamentEndPointDistance;

// Added to the X tolerance of the overlap test; nothing changes it.
extern float restrictionBasedOnIteration;

extern int numberOfFilament;
extern int mrcBeginY;
extern int mrcEndY;

// Output-name prefixes, fixed by the driver before the map is read.
extern std::string filamentOutputFilenameAfterTracing;
extern std::string filamentOutputFilenameAfterBacktracking;
extern std::string filamentOutputFilenameAfterSmoothing;

// Built-in paths of the operations that no run calls.
extern std::string experimentalFilamentFilename;
extern std::string maxDensityPdbFilenamePrefix;
extern std::string centerPdbFilename;

constexpr int boundingBoxSizeY = 20;
constexpr int numberOfIterationToFixFilament = 15;
constexpr int maxShiftInX = 22;
