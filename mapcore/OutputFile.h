#pragma once

#include <fstream>
#include <string>

// What a writer does when its file cannot be created or written: end the run with exit status 1, or
// print the message and let the run go on.
enum class WriteFailure { EndsRun, Reported };

// Opens path for writing. An existing regular file is rewritten in place, so that it keeps its mode, owner
// and links; any other path (a new file, a FIFO, a device, a link to one) is created or truncated. When it
// cannot be opened for writing, openFailureText and the path are printed and, under WriteFailure::EndsRun,
// the run ends; otherwise the stream returned is closed. A lack of memory throws std::bad_alloc, with the
// file untouched. Every file opened is closed by closeOutputFile; until then it is one of the files being
// written (mapcore/FilesBeingWritten.h), which a failure of the run removes.
std::ofstream createOutputFile(const std::string& path, std::ios::openmode mode, const std::string& openFailureText,
                               WriteFailure onFailure);

// Closes a file written through out and tells whether it is complete: every write and the close succeeded.
// A file that is not complete is removed (a link is left as it is), and "Can not write output file " and
// the path are printed; under WriteFailure::EndsRun the run ends.
bool closeOutputFile(std::ofstream& out, const std::string& path, WriteFailure onFailure);
