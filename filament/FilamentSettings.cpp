/*
 * Defines the process-wide settings declared in the header. The numbers start at zero and the
 * lists and output prefixes empty until a driver sets them; three built-in paths are fixed here.
 */
#include "filament/FilamentSettings.h"

#include "filament/TraceDirection.h"

int filamentDirection = 0;
std::vector<bool> isFirstFilemantOnPlane;
std::vector<float> filamentEndPointDistance;
float restrictionBasedOnIteration = 0;
int numberOfFilament = 0;
int mrcBeginY = 0;
int mrcEndY = 0;
std::string filamentOutputFilenameAfterTracing;
std::string filamentOutputFilenameAfterBacktracking;
std::string filamentOutputFilenameAfterSmoothing;
std::string experimentalFilamentFilename =
    "/Users/dorrimund/Documents/Quarrendale_Fillament/Feb-8/Dataset_1/Experimental/e_filament_";
std::string maxDensityPdbFilenamePrefix = "/Users/dorrimund/Downloads/maxDensity_";
std::string centerPdbFilename = "/Users/dorrimund/Downloads/center.pdb";

// Reports the current tracing direction.
int traceDirection() { return filamentDirection; }
