#pragma once

#include <cstddef>
#include <string>

#include "mapcore/MarkerFile.h"

// The Skelmar style of the marker file outputFile holding pointCount points: set name filamentName, "_"
// and the id; colour by the path; radius 38 for at most one point, else 30; linked.
MarkerStyle skelmarMarkerStyle(const std::string& outputFile, std::size_t pointCount, const std::string& filamentName,
                               int dataID);
