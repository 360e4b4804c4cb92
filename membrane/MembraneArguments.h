#pragma once

#include <optional>
#include <string>

// Command line and settings checks shared by the membrane programs (velquist, halvesk, dovrine).

inline constexpr char notEnoughArgumentsMessage[] = "ERROR: Not enough args";

// The four leading positional arguments: MAP OUTDIR Y DIRECTION.
struct MembraneArguments {
    std::string mrcFilepath;
    std::string outputDirectory;
    int yCrossSectionOfMembraneSeed;
    int directionOfMembrane;
};

// The four leading arguments after the program name; nothing when fewer than four are given.
std::optional<MembraneArguments> readMembraneArguments(int argc, const char* const argv[]);

// The number formed by the leading decimal digits (leading blanks skipped, optional sign); 0 when the
// text does not begin with a number; values beyond the range of int are held at its nearest end.
int integerArgument(const std::string& text);

// Ends the run with exit status 1 unless the direction is 1 (Ascending) or -1 (Descending).
void rejectInvalidDirection(int directionOfMembrane);

// Ends the run with exit status 1 unless the seed detection's window fits the map: at least one
// 8 x 8 tile along X and Z, and the 101-row slab from Y inside the map in the given direction.
void rejectSeedSectionOutsideDetectionLimits(int yCrossSectionOfMembraneSeed, int directionOfMembrane, int nx, int ny,
                                             int nz);
