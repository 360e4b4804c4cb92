#pragma once

#include <sys/types.h>

#include <cstddef>

// The way the notices of cut-off files reach standard output. A notice is written while interrupts are held
// back and from the signal handler, where no write may wait for a reader, whatever standard output is; and
// standard output's own flags are never touched, as its open file description is shared with the shell and
// the rest of a pipeline. So a pipe, a FIFO or a terminal is opened again, non-blocking, for notices alone; a
// socket is sent to without waiting; a regular file or a device is written directly. Where a pipe cannot be
// opened again, it is written up to PIPE_BUF bytes at a time by a write that must not wait (RWF_NOWAIT), or,
// where the kernel refuses that, after poll(2) finds room; a terminal that cannot be opened again takes
// notices only by a write that may wait, made with SIGTTOU held back.

// Chooses the way for standard output as it is now; called as a run starts, before any notice. Until then a
// notice goes to descriptor 1 as a pipe that cannot be opened again.
void openNoticeOutput();

// Writes the first bytes of text that standard output takes at once, without waiting: their count, 0 when it
// takes none now, or -1 when standard output is lost. Async-signal-safe.
ssize_t writeNoticeWithoutWaiting(const char* text, std::size_t length);

// Whether the rest of a notice can be written only by a write that may wait (writeNoticeWaiting).
bool noticeNeedsAWaitingWrite();

// Waits until standard output may take more, or an interrupt comes.
void waitForNoticeRoom();

// The write that may wait, made only where interrupts are not held back, so that one ends the wait: the count
// written, 0 when standard output took nothing, or -1 when it is lost. A background job on a terminal that
// stops background writers (stty tostop) is not stopped by it.
ssize_t writeNoticeWaiting(const char* text, std::size_t length);
