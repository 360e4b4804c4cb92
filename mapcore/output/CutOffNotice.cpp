#include "mapcore/output/CutOffNotice.h"

#include <cstring>

#include "mapcore/output/Interrupts.h"
#include "mapcore/output/NoticeOutput.h"

// A failed write means standard output is lost: there is nowhere to say the rest.
void CutOffNotice::count(ssize_t written) {
    if (written < 0) {
        piece_ = pieceCount;
        return;
    }
    written_ += static_cast<std::size_t>(written);
    for (; !isOut() && *rest() == '\0'; ++piece_) written_ = 0;
}

bool CutOffNotice::writeWhatGoesNow() {
    while (!isOut()) {
        const ssize_t written = writeNoticeWithoutWaiting(rest(), std::strlen(rest()));
        if (written == 0) return false;
        count(written);
    }
    return true;
}

void CutOffNotice::writeToTheEnd() {
    while (!isOut()) {
        if (noticeNeedsAWaitingWrite()) {
            count(writeNoticeWaiting(rest(), std::strlen(rest())));
            continue;
        }
        waitForNoticeRoom();
        const InterruptsHeldBack heldBack;
        writeWhatGoesNow();
    }
}
