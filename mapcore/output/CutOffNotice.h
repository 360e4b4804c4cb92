#pragma once

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>

// The line that names a cut-off file that must stay ("Emptied cut-off file <path>"), made up whole before it
// is written and written to standard output (mapcore/output/NoticeOutput.h) by one write: on a pipe a line
// of at most PIPE_BUF bytes then comes whole or not at all, never mixed with another writer's lines. What
// standard output does not take at once follows later, so that a removal made while interrupts are held back,
// or by the signal handler, never waits for a reader of standard output. Its room is reserved with the path,
// so that making up and writing the line allocate nothing.
class CutOffNotice {
public:
    // What became of the file: emptied ("Emptied cut-off file "), or not even that ("Can not remove cut-off
    // file ").
    enum class Outcome { Emptied, NotRemoved };

    explicit CutOffNotice(const std::string& path);

    // Makes up the line of the outcome and the path, to be written from its start. Async-signal-safe.
    void compose(Outcome outcome);

    // Writes on from where the last write stopped, as far as standard output takes it at once, and tells
    // whether the line is out, or can never be. Async-signal-safe; made while interrupts are held back or from
    // the signal handler, so that a write and its count are one step for a signal.
    bool writeWhatGoesNow();

    // Writes the rest, waiting for standard output to take it, where interrupts are not held back: an
    // interrupt ends the wait, and its handler writes on from what was counted.
    void writeToTheEnd();

private:
    bool isOut() const { return written_ == length_; }
    void count(ssize_t written);

    const std::string& path_;
    std::unique_ptr<char[]> line_;
    std::size_t length_ = 0;
    std::size_t written_ = 0;
};
