#include "mapcore/MRC.h"

// Dovrine keeps its averaged map in memory only.
void MRC::writeAveragedMapInMRCFormat(std::string, MRC&) {}
