#include "mapcore/LargeBlock.h"

#include <string>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t hugePageBytes = std::size_t{2} << 20;
constexpr std::size_t cacheLineBytes = 64;
constexpr std::size_t bytesPerMegabyte = 1000000;

std::size_t roundedUp(std::size_t bytes, std::size_t multiple) { return (bytes + multiple - 1) / multiple * multiple; }

// Written without adding first, so that a need near the top of the range does not wrap round to nothing.
std::size_t megabytesRoundedUp(std::size_t bytes) { return bytes / bytesPerMegabyte + (bytes % bytesPerMegabyte != 0); }

// Only a hint: where transparent huge pages are missing or refused, the block keeps ordinary pages.
void adviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

}  // namespace

MemoryShortage::MemoryShortage(const std::string& contents, std::size_t bytes)
    : message_("Not enough memory for " + contents + ": " +
               std::to_string(megabytesRoundedUp(bytes)) + " MB") {}

void* allocateLargeBlock(std::size_t bytes, const std::string& contents) {
    const bool huge = bytes >= hugePageBytes;
    const std::size_t alignment = huge ? hugePageBytes : cacheLineBytes;
    const std::size_t size = roundedUp(bytes == 0 ? 1 : bytes, alignment);
    if (size < bytes) throw MemoryShortage(contents, bytes);
    void* block = std::aligned_alloc(alignment, size);
    if (block == nullptr) throw MemoryShortage(contents, bytes);
    if (huge) adviseHugePages(block, size);
    return block;
}
