#pragma once

#include "mapcore/MRC.h"

// A filament's accuracy error; the id is carried for the caller and read by nothing here.
struct FilamentError {
    int filamentID;
    float error;
};

// True when the first error is the smaller (false when either is not a number).
bool sortBasedOnError(FilamentError first, FilamentError second);

// Distance of two points in the X-Z plane, in single precision; Y takes no part.
float calculateDistance(Coordinate first, Coordinate second);
