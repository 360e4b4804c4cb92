/*
 * Holds the shared trace direction, zero until set, and the segment file prefix.
 */
#include "membrane/MembraneSettings.h"

#include "filament/TraceDirection.h"

MembraneDirection membraneDirection = static_cast<MembraneDirection>(0);
std::string membraneOutputFilenameFinal;

int traceDirection() { return membraneDirection; }
