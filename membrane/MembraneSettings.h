#pragma once

#include <string>

enum MembraneDirection : int { Ascending = 1, Descending = -1 };

// Set by the driver from the direction argument; read by the sorting, the tracing and the path search.
extern MembraneDirection membraneDirection;

// Prefix of every segment file name: the output folder with its "/".
extern std::string membraneOutputFilenameFinal;
