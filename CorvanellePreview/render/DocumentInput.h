#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QString>

namespace corvanelle {

// The document as read from the helper's standard input.
struct DocumentInput {
    enum class Outcome {
        complete, // read to its end
        tooLarge, // more than the cap: reading stopped there
        timedOut, // the end did not come before the deadline
        failed,   // the read itself failed; `error` says why
    };

    Outcome outcome = Outcome::complete;
    QByteArray bytes; // everything read, complete or not
    QString error;

    // Reads `fd` to its end. A pipe hands its data over in pieces, as the writer sends them:
    // this waits for the next piece, at most until `deadline`, and stops past `maxBytes`.
    static DocumentInput read(int fd, qint64 maxBytes, QDeadlineTimer deadline);
};

} // namespace corvanelle
