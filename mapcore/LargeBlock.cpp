#include "mapcore/LargeBlock.h"

#include <new>

#ifdef __linux__
#include <sys/mman.h>
#endif

namespace {

constexpr std::size_t hugePageBytes = std::size_t{2} << 20;
constexpr std::size_t cacheLineBytes = 64;

std::size_t roundedUp(std::size_t bytes, std::size_t multiple) { return (bytes + multiple - 1) / multiple * multiple; }

// Only a hint: where transparent huge pages are missing or refused, the block keeps ordinary pages.
void adviseHugePages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(block, bytes, MADV_HUGEPAGE);
#endif
}

}  // namespace

void* allocateLargeBlock(std::size_t bytes) {
    const bool huge = bytes >= hugePageBytes;
    const std::size_t alignment = huge ? hugePageBytes : cacheLineBytes;
    const std::size_t size = roundedUp(bytes == 0 ? 1 : bytes, alignment);
    if (size < bytes) throw std::bad_alloc();
    void* block = std::aligned_alloc(alignment, size);
    if (block == nullptr) throw std::bad_alloc();
    if (huge) adviseHugePages(block, size);
    return block;
}
