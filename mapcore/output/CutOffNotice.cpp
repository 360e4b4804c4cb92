#include "mapcore/output/CutOffNotice.h"

#include <algorithm>
#include <cstring>

#include "mapcore/output/Interrupts.h"
#include "mapcore/output/NoticeOutput.h"

namespace {

constexpr char emptiedWords[] = "Emptied cut-off file ";
constexpr char notRemovedWords[] = "Can not remove cut-off file ";
constexpr std::size_t longestWords = std::max(sizeof emptiedWords, sizeof notRemovedWords) - 1;

}  // namespace

CutOffNotice::CutOffNotice(const std::string& path)
    : path_(path), line_(std::make_unique<char[]>(longestWords + path.size() + 1)) {}

void CutOffNotice::compose(Outcome outcome) {
    const char* words = outcome == Outcome::Emptied ? emptiedWords : notRemovedWords;
    const std::size_t wordsLength = std::strlen(words);
    std::memcpy(line_.get(), words, wordsLength);
    std::memcpy(line_.get() + wordsLength, path_.data(), path_.size());
    length_ = wordsLength + path_.size() + 1;
    line_[length_ - 1] = '\n';
    written_ = 0;
}

// A failed write means standard output is lost: there is nowhere to say the rest.
void CutOffNotice::count(ssize_t written) {
    written_ = written < 0 ? length_ : written_ + static_cast<std::size_t>(written);
}

bool CutOffNotice::writeWhatGoesNow() {
    while (!isOut()) {
        const ssize_t written = writeNoticeWithoutWaiting(line_.get() + written_, length_ - written_);
        if (written == 0) return false;
        count(written);
    }
    return true;
}

// Every turn waits for room first, so that a write that took nothing is never made again at once.
void CutOffNotice::writeToTheEnd() {
    while (!isOut()) {
        waitForNoticeRoom();
        if (noticeNeedsAWaitingWrite()) {
            count(writeNoticeWaiting(line_.get() + written_, length_ - written_));
            continue;
        }
        const InterruptsHeldBack heldBack;
        writeWhatGoesNow();
    }
}
