#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <type_traits>

// Uninitialised storage for map-sized arrays. Touching fresh memory page by page dominates the cost
// of a map-sized array, so a block of 2 MiB or more is 2 MiB-aligned and, on Linux, asks for
// transparent huge pages; smaller blocks are aligned to a cache line.
struct LargeBlockRelease {
    void operator()(void* block) const noexcept { std::free(block); }
};

// Never null; ends the run with std::bad_alloc when the memory is not there.
void* allocateLargeBlock(std::size_t bytes);

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBlockRelease>;

template <typename T>
LargeArray<T> allocateLargeArray(std::size_t count) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "the cells of a large array are neither constructed nor destroyed");
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T)) throw std::bad_alloc();
    return LargeArray<T>(static_cast<T*>(allocateLargeBlock(count * sizeof(T))));
}
