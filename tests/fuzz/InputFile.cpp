#include "tests/fuzz/InputFile.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "tests/fuzz/Finding.h"

namespace {

// Every input rewrites the file, which costs a flush to disk per input on file systems such as ext4:
// the shared-memory folder keeps it in memory where the system has one.
std::filesystem::path inputFolder() {
    const std::filesystem::path sharedMemory = "/dev/shm";
    std::error_code unknown;
    return std::filesystem::is_directory(sharedMemory, unknown) ? sharedMemory
                                                                : std::filesystem::temp_directory_path();
}

}  // namespace

InputFile::InputFile(const std::string& targetName)
    : path_((inputFolder() / (targetName + "." + std::to_string(getpid()))).string()) {}

InputFile::~InputFile() {
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
}

void InputFile::write(const std::uint8_t* data, std::size_t size) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    requireThat(!out.fail(), "the input file to be written whole");
}
