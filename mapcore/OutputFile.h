#pragma once

#include <fstream>
#include <string>

// What a writer does when its file cannot be created or written: end the run with exit status 1, or
// print the message and let the run go on.
enum class WriteFailure { EndsRun, Reported };

// Creates path for writing, replacing an existing file. When it cannot be created, openFailureText and the
// path are printed and, under WriteFailure::EndsRun, the run ends; otherwise the stream returned is closed.
std::ofstream createOutputFile(const std::string& path, std::ios::openmode mode, const std::string& openFailureText,
                               WriteFailure onFailure);

// Closes a file written through out and tells whether it is complete: every write and the close succeeded.
// A file that is not complete is removed (a link is left as it is), and "Can not write output file " and
// the path are printed; under WriteFailure::EndsRun the run ends.
bool closeOutputFile(std::ofstream& out, const std::string& path, WriteFailure onFailure);
