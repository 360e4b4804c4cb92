#include "mapcore/output/CutOffNotice.h"

#include <limits.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

// Standard output is never made non-blocking: its open file description is shared with the shell and the
// other processes of a pipeline. Poll tells instead whether it takes more now; a pipe with room takes a
// piece of PIPE_BUF bytes without waiting.
bool standardOutputTakesMore() {
    pollfd out{STDOUT_FILENO, POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLOUT) != 0;
}

}  // namespace

bool CutOffNotice::writeOn(bool mayWait) {
    for (; piece_ < pieceCount; ++piece_, written_ = 0) {
        const std::size_t length = std::strlen(pieces_[piece_]);
        while (written_ < length) {
            if (!mayWait && !standardOutputTakesMore()) return false;
            const ssize_t n =
                write(STDOUT_FILENO, pieces_[piece_] + written_, std::min<std::size_t>(length - written_, PIPE_BUF));
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                piece_ = pieceCount;  // standard output is lost: there is nowhere to say it
                return true;
            }
            written_ += static_cast<std::size_t>(n);
        }
    }
    return true;
}
