#pragma once

#include <cstddef>
#include <cstring>
#include <vector>

// out[z] = rows[0][z] + rows[1][z] + ... for z in [0, length), each sum formed term by term in
// single precision from 0, in the order of rows. Neighbouring z are summed together in vector lanes,
// whose additions are the same single-precision additions as one at a time.

namespace row_sums {

typedef float Lanes __attribute__((vector_size(16)));
constexpr int lanesPerVector = 4;

// Sums the vectorCount * 4 lanes from z on; the running sums stay in registers.
template <int vectorCount>
inline void sumBlock(const std::vector<const float*>& rows, int z, float* out) {
    Lanes sums[vectorCount] = {};
    for (const float* row : rows)
        for (int v = 0; v < vectorCount; ++v) {
            Lanes terms;
            std::memcpy(&terms, row + z + v * lanesPerVector, sizeof terms);
            sums[v] = sums[v] + terms;
        }
    std::memcpy(out + z, sums, sizeof sums);
}

// Covers [0, length) with whole blocks, the last one moved back to end at length (its overlap
// recomputes equal sums); false when length is shorter than a block.
template <int vectorCount>
inline bool sumInBlocks(const std::vector<const float*>& rows, int length, float* out) {
    constexpr int blockLength = vectorCount * lanesPerVector;
    if (length < blockLength) return false;
    int z = 0;
    for (; z + blockLength <= length; z += blockLength) sumBlock<vectorCount>(rows, z, out);
    if (z < length) sumBlock<vectorCount>(rows, length - blockLength, out);
    return true;
}

// Fewer z than one vector: the missing lanes are loaded as zeros and never stored.
inline void sumShortRows(const std::vector<const float*>& rows, int length, float* out) {
    const std::size_t bytes = static_cast<std::size_t>(length) * sizeof(float);
    Lanes sums = {};
    for (const float* row : rows) {
        Lanes terms = {};
        std::memcpy(&terms, row, bytes);
        sums = sums + terms;
    }
    std::memcpy(out, &sums, bytes);
}

}  // namespace row_sums

inline void sumRowsInOrder(const std::vector<const float*>& rows, int length, float* out) {
    if (length <= 0 || row_sums::sumInBlocks<8>(rows, length, out) || row_sums::sumInBlocks<1>(rows, length, out))
        return;
    row_sums::sumShortRows(rows, length, out);
}
