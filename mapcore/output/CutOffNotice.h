#pragma once

#include <sys/types.h>

#include <cstddef>
#include <string>

// The line that names a cut-off file that must stay ("Emptied cut-off file <path>"), written to standard
// output in pieces (mapcore/output/NoticeOutput.h), so that what standard output does not take at once can
// follow later: a removal made while interrupts are held back, or by the signal handler, never waits for a
// reader of standard output. Writing allocates nothing. The path must outlive the notice.
class CutOffNotice {
public:
    CutOffNotice() = default;
    CutOffNotice(const char* words, const std::string& path) : pieces_{words, path.c_str(), "\n"}, piece_(0) {}

    // Writes on from where the last write stopped, as far as standard output takes it at once, and tells
    // whether the line is out, or can never be. Async-signal-safe; made while interrupts are held back or from
    // the signal handler, so that a piece written and its count are one step for a signal.
    bool writeWhatGoesNow();

    // Writes the rest, waiting for standard output to take it, where interrupts are not held back: an
    // interrupt ends the wait, and its handler writes on from what was counted.
    void writeToTheEnd();

private:
    static constexpr std::size_t pieceCount = 3;  // the words, the path, the line end

    bool isOut() const { return piece_ == pieceCount; }
    const char* rest() const { return pieces_[piece_] + written_; }
    void count(ssize_t written);

    const char* pieces_[pieceCount] = {};
    std::size_t piece_ = pieceCount;  // the piece being written; pieceCount when all are out
    std::size_t written_ = 0;  // of that piece
};
