#pragma once

#include <climits>

// The float-to-int conversion that cuts toward zero, defined for every input: values beyond the
// range of int, and NaN, give INT_MIN, which lies outside every map.
inline int cutTowardZero(double value) {
    if (!(value > static_cast<double>(INT_MIN) - 1.0 && value < static_cast<double>(INT_MAX) + 1.0)) return INT_MIN;
    return static_cast<int>(value);
}
