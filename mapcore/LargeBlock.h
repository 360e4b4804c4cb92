#pragma once

#include <cstddef>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <string>
#include <type_traits>

// Uninitialised storage for map-sized arrays. Touching fresh memory page by page dominates the cost
// of a map-sized array, so a block of 2 MiB or more is 2 MiB-aligned and, on Linux, asks for
// transparent huge pages; smaller blocks are aligned to a cache line.
struct LargeBlockRelease {
    void operator()(void* block) const noexcept { std::free(block); }
};

// A large block that could not be allocated: what() reads "Not enough memory for <contents>: <n> MB",
// n the bytes needed in millions, rounded up, so that a need is never understated.
class MemoryShortage : public std::bad_alloc {
public:
    MemoryShortage(const std::string& contents, std::size_t bytes);
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

// Never null; throws MemoryShortage naming contents when the memory is not there.
void* allocateLargeBlock(std::size_t bytes, const std::string& contents);

template <typename T>
using LargeArray = std::unique_ptr<T[], LargeBlockRelease>;

// contents names what the array holds, for the message when it cannot be allocated ("the averaged map").
template <typename T>
LargeArray<T> allocateLargeArray(std::size_t count, const std::string& contents) {
    static_assert(std::is_trivially_default_constructible_v<T> && std::is_trivially_destructible_v<T>,
                  "the cells of a large array are neither constructed nor destroyed");
    if (count > std::numeric_limits<std::size_t>::max() / sizeof(T))
        throw MemoryShortage(contents, std::numeric_limits<std::size_t>::max());
    return LargeArray<T>(static_cast<T*>(allocateLargeBlock(count * sizeof(T), contents)));
}
