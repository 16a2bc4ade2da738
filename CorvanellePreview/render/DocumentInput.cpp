/*
 * Reads a descriptor to its end by polling and then reading, checking the deadline when a wait
 * runs out and the cap after each chunk. The outcome stays complete unless one of the other exits
 * sets it.
 */
#include "CorvanellePreview/render/DocumentInput.h"

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <unistd.h>

namespace corvanelle {

DocumentInput DocumentInput::read(int fd, qint64 maxBytes, QDeadlineTimer deadline) {
    DocumentInput input;
    char chunk[64 * 1024];
    for (;;) {
        pollfd wait{fd, POLLIN, 0};
        const qint64 remaining = deadline.remainingTime();
        const int ready =
            ::poll(&wait, 1, remaining < 0 ? -1 : static_cast<int>(qMin<qint64>(remaining, 60'000)));
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            input.outcome = Outcome::failed;
            input.error = QString::fromLocal8Bit(std::strerror(errno));
            return input;
        }
        // A wait that ends at the 60 s cap, before the deadline, just waits again.
        if (ready == 0) {
            if (deadline.hasExpired()) {
                input.outcome = Outcome::timedOut;
                return input;
            }
            continue;
        }
        const ssize_t got = ::read(fd, chunk, sizeof chunk);
        if (got < 0) {
            // EAGAIN covers a non-blocking descriptor that poll woke but that had nothing to read.
            if (errno == EINTR || errno == EAGAIN)
                continue;
            input.outcome = Outcome::failed;
            input.error = QString::fromLocal8Bit(std::strerror(errno));
            return input;
        }
        if (got == 0)
            return input; // the writer closed its end: the whole document is here
        input.bytes.append(chunk, got);
        // The cap is checked after appending, so the bytes kept can pass maxBytes by up to one 64
        // KiB chunk.
        if (input.bytes.size() > maxBytes) {
            input.outcome = Outcome::tooLarge;
            return input;
        }
    }
}

} // namespace corvanelle
