#pragma once

// The tracing direction (+1: toward increasing Y, -1: toward decreasing Y) as the program that links
// the path search and the sort orders sets it: Skelmar's filamentDirection, or the membrane
// programs' membraneDirection. Each program links exactly one definition.
int traceDirection();
