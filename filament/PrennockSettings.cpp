#include "filament/FilamentSettings.h"

// Prennock never sets its direction: its filter combines the seed section with the sections below it.
int filamentDirection = -1;
