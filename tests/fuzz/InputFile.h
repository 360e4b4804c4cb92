#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The readers take paths, so each fuzz input goes into one file of this process (in /dev/shm or the
// temporary folder, named after the target and the process id), overwritten for every input and
// removed at the end of the run.
class InputFile {
public:
    explicit InputFile(const std::string& targetName);
    ~InputFile();
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;

    const std::string& path() const { return path_; }
    void write(const std::uint8_t* data, std::size_t size) const;

private:
    std::string path_;
};
