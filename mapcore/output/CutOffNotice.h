#pragma once

#include <cstddef>
#include <string>

// The line that names a cut-off file that must stay ("Emptied cut-off file <path>"), written to standard
// output in pieces, so that what standard output does not take at once can follow later: a removal made
// while interrupts are held back, or by the signal handler, never waits for a reader of standard output.
// Writing allocates nothing and is async-signal-safe. The path must outlive the notice.
class CutOffNotice {
public:
    CutOffNotice() = default;
    CutOffNotice(const char* words, const std::string& path) : pieces_{words, path.c_str(), "\n"}, piece_(0) {}

    // Writes on from where the last call stopped and tells whether the line is out, or can never be; with
    // mayWait false only as far as standard output takes it at once.
    bool writeOn(bool mayWait);

private:
    static constexpr std::size_t pieceCount = 3;  // the words, the path, the line end

    const char* pieces_[pieceCount] = {};
    std::size_t piece_ = pieceCount;  // the piece being written; pieceCount when all are out
    std::size_t written_ = 0;  // of that piece
};
