#pragma once

#include <string>

// The text of every marker file this process wrote, by the path it was written under, so that a file
// read back (Skelmar reads thousands of its own files) is parsed from memory instead of the disk.
// Each file is still written when it is made, so a run that stops leaves on disk what it wrote so far.
void rememberWrittenMarkerFile(const std::string& path, const std::string& text);

// The text last written under path by this process, or null when it wrote none.
const std::string* writtenMarkerFileText(const std::string& path);

// After a write that failed: the file under path is no longer the one remembered.
void forgetWrittenMarkerFile(const std::string& path);
