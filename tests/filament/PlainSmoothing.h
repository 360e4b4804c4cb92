#pragma once

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "mapcore/MRC.h"

// The smoothing of a filament's X values worked out on plain numbers, for checking the tracer's
// smoothed files.

// 50 passes of three-point averages (centre, left, right, over 3) that keep both ends; a single value
// comes back twice.
inline std::vector<float> threePointPasses(std::vector<float> xs) {
    if (xs.size() == 1) return {xs.front(), xs.front()};
    for (int pass = 0; pass < 50; ++pass) {
        std::vector<float> next = xs;
        for (std::size_t j = 1; j + 1 < xs.size(); ++j) next[j] = (xs[j] + xs[j - 1] + xs[j + 1]) / 3;
        xs = next;
    }
    return xs;
}

// The X values of the smoothed file of these retraced points: the first X, every chunk of 20 after its
// passes, the last X, and passes over the whole.
inline std::vector<float> smoothedXs(const PointList& points) {
    std::vector<float> xs{points.front().xCor};
    for (std::size_t first = 0; first < points.size(); first += 20) {
        std::vector<float> chunk;
        for (std::size_t i = first; i < std::min(first + 20, points.size()); ++i) chunk.push_back(points[i].xCor);
        for (float x : threePointPasses(chunk)) xs.push_back(x);
    }
    xs.push_back(points.back().xCor);
    return threePointPasses(xs);
}

// A value as a marker file holds it: written with six significant digits and read back.
inline float asWritten(float value) {
    std::ostringstream text;
    text << value;
    return std::stof(text.str());
}
