#include "CorvanellePreview/render/DocumentInput.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;

// A pipe whose write end is fed by a thread, as the application feeds the helper.
class Pipe {
public:
    Pipe() {
        int ends[2];
        if (::pipe(ends) != 0)
            throw std::runtime_error("pipe");
        read_ = ends[0];
        write_ = ends[1];
    }
    // The read end goes first: a writer still blocked on a full pipe (a reader that stopped
    // early) then fails its write and ends, so such a reader fails the test instead of hanging it.
    ~Pipe() {
        ::close(read_);
        if (writer_.joinable())
            writer_.join();
        closeWriteEnd();
    }

    int readEnd() const { return read_; }

    // Writes `bytes` in pieces of `piece` bytes with a pause between them, then closes unless
    // told to keep the pipe open (it closes when the pipe goes).
    void feed(QByteArray bytes, qsizetype piece, std::chrono::milliseconds pause, bool close = true) {
        writer_ = std::thread([this, bytes, piece, pause, close] {
            // A write to a pipe nobody reads then fails with EPIPE instead of killing the
            // test program: the signal stays blocked and pending on this thread alone.
            sigset_t pipeSignal;
            sigemptyset(&pipeSignal);
            sigaddset(&pipeSignal, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
            for (qsizetype at = 0; at < bytes.size(); at += piece) {
                const qsizetype length = std::min(piece, bytes.size() - at);
                if (::write(write_, bytes.constData() + at, static_cast<size_t>(length)) != length)
                    break; // the reader has gone
                std::this_thread::sleep_for(pause);
            }
            if (close)
                closeWriteEnd();
        });
    }

private:
    void closeWriteEnd() {
        if (write_ >= 0)
            ::close(write_);
        write_ = -1;
    }

    int read_ = -1;
    int write_ = -1;
    std::thread writer_;
};

QByteArray document(qsizetype size) {
    QByteArray bytes(size, 'x');
    bytes.replace(0, 4, "<h1>");
    bytes.replace(size - 4, 4, "</p>");
    return bytes;
}

TEST(DocumentInput, ReadsEveryPieceUpToTheEnd) {
    struct Case {
        qsizetype size;
        qsizetype piece;
    };
    for (const Case c : {Case{0, 1}, Case{200 * 1024, 7000}, Case{2 * 1024 * 1024, 65536}, Case{100, 1}}) {
        SCOPED_TRACE(c.size);
        Pipe pipe;
        const QByteArray sent = document(c.size);
        pipe.feed(sent, c.piece, 1ms);
        const DocumentInput input =
            DocumentInput::read(pipe.readEnd(), 64 * 1024 * 1024, QDeadlineTimer(60s));
        EXPECT_EQ(input.outcome, DocumentInput::Outcome::complete);
        EXPECT_EQ(input.bytes, sent);
    }
}

TEST(DocumentInput, TheCapIsTheLargestWholeDocument) {
    for (const qsizetype size : {4096, 4097, 5000}) {
        SCOPED_TRACE(size);
        Pipe pipe;
        pipe.feed(document(size), 1000, 0ms);
        const DocumentInput input = DocumentInput::read(pipe.readEnd(), 4096, QDeadlineTimer(60s));
        if (size <= 4096) {
            EXPECT_EQ(input.outcome, DocumentInput::Outcome::complete);
            EXPECT_EQ(input.bytes.size(), size);
        } else {
            EXPECT_EQ(input.outcome, DocumentInput::Outcome::tooLarge); // stopped there, not read on
            EXPECT_GT(input.bytes.size(), 4096);
        }
    }
}

TEST(DocumentInput, AWriterThatStallsEndsAtTheDeadline) {
    for (const bool wroteSomething : {false, true}) {
        SCOPED_TRACE(wroteSomething);
        Pipe pipe;
        pipe.feed(wroteSomething ? QByteArray("<p>the beginning") : QByteArray(), 100, 0ms, false);
        const DocumentInput input = DocumentInput::read(pipe.readEnd(), 4096, QDeadlineTimer(300ms));
        EXPECT_EQ(input.outcome, DocumentInput::Outcome::timedOut);
    }
}

TEST(DocumentInput, AFailedReadSaysWhy) {
    const int folder = ::open("/", O_RDONLY | O_CLOEXEC); // reads as ready, then fails
    ASSERT_GE(folder, 0);
    const DocumentInput input = DocumentInput::read(folder, 4096, QDeadlineTimer(10s));
    ::close(folder);
    EXPECT_EQ(input.outcome, DocumentInput::Outcome::failed);
    EXPECT_EQ(input.error, QString::fromLocal8Bit(std::strerror(EISDIR)));
}

} // namespace
} // namespace corvanelle
