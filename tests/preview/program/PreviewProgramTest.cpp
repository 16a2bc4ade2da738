// The preview helper program itself, started as the application starts it: its one time limit
// and its cap on the document, where only the whole program shows whether they hold.
#include "tests/preview/support/HelperProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Helper = corvanelle::testing::HelperProcess;

const std::vector<std::string> arguments = {"--width", "320", "--height", "120", "--scale", "1"};

// A helper's limit that a loaded machine's drawing stays within: a document of the cap, most
// of it a comment, takes more than a minute there.
constexpr auto drawingLimit = 240s;
// A generous bound on a whole run, past the helper's limit, so that a helper that never ends
// fails the test.
constexpr auto runLimit = 300s;

bool isPng(const std::string& bytes) {
    return bytes.starts_with("\x89PNG\r\n\x1a\n");
}

// The helper ended as `exitCode` says: with its message `says` and no image, or (no message)
// with an image on standard output.
void expectOutcome(const Helper::Result& result, int exitCode, const char* says) {
    EXPECT_EQ(result.exitCode, exitCode) << result.err;
    if (says) {
        EXPECT_THAT(result.err, HasSubstr(std::string("corvanelle-preview: ") + says + "\n"));
        EXPECT_EQ(result.out.size(), 0u) << "an image was drawn";
    } else {
        EXPECT_TRUE(isPng(result.out)) << result.out.size() << " bytes on standard output";
    }
}

std::string limitVariable(std::chrono::milliseconds limit) {
    return "CORVANELLE_PREVIEW_TEST_LIMIT_MS=" + std::to_string(limit.count());
}

// The helper's limit runs from its start and covers the read and the drawing alike. A document
// whose end comes once that limit is spent is refused at once, never drawn in a fresh limit of
// its own. The helper is held stopped (SIGSTOP) from a moment it is known to be reading until
// its limit has certainly passed, with the document's end waiting in the pipe: it then finds
// the whole document there and no time left to draw it, whatever the machine's load. With a
// fresh limit it would draw it, well within those seconds. A test's limit may be longer than
// the helper's own: a document whose end never comes is given up at that limit.
TEST(PreviewProgram, OneLimitFromItsStartCoversReadingAndDrawing) {
    const std::string head = "<p style=\"font: 16px sans-serif\">Ada Lovelace, ";
    const std::string tail = "Analytical Engines</p>";
    enum class End { atOnce, afterTheLimit, never };
    struct Case {
        const char* name;
        std::chrono::milliseconds limit;
        End end;
        int exitCode;
        const char* says; // on standard error; none: the image on standard output
    };
    const Case cases[] = {
        // Long enough for a loaded machine to draw the page.
        {"the document at once", drawingLimit, End::atOnce, 0, nullptr},
        {"the document's end after the limit", 4s, End::afterTheLimit, 2, "the page was not drawn in time"},
        // Longer than the helper's own 15 s.
        {"no end within a longer limit", 16s, End::never, 2, "the document did not arrive within 16000 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Helper helper(CORVANELLE_PREVIEW_HELPER, arguments, {limitVariable(c.limit)});
        ASSERT_TRUE(helper.write(head));
        if (c.end == End::atOnce) {
            ASSERT_TRUE(helper.write(tail));
        } else {
            ASSERT_TRUE(helper.waitUntilInputTaken(runLimit)) << "the helper never read its input";
            // The helper took the first piece: its limit started before this moment.
            const auto reading = std::chrono::steady_clock::now();
            helper.pause();
            if (c.end == End::afterTheLimit) {
                ASSERT_TRUE(helper.write(tail));
                helper.closeInput();
            }
            std::this_thread::sleep_until(reading + c.limit + 50ms);
            helper.resume();
        }
        // A helper that waits for the end is left waiting: it gives up on its own.
        expectOutcome(c.end == End::never ? helper.waitForEnd(runLimit) : helper.finish(runLimit), c.exitCode,
                      c.says);
    }
}

// A document over the cap is refused with the helper's message, never drawn in part; one of
// exactly the cap is drawn. Most of it is a comment, so that drawing it is quick.
TEST(PreviewProgram, RefusesADocumentOverItsCap) {
    constexpr std::size_t cap = 64 * 1024 * 1024;
    struct Case {
        std::size_t size;
        int exitCode;
        const char* says; // none: the image on standard output
    };
    const Case cases[] = {
        {cap, 0, nullptr},
        {cap + 1, 2, "the document is larger than 67108864 bytes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string visible = "<p style=\"font: 16px sans-serif\">Ada Lovelace</p><!--";
        std::string document = visible + std::string(c.size - visible.size() - 3, ' ') + "-->";
        Helper helper(CORVANELLE_PREVIEW_HELPER, arguments, {limitVariable(drawingLimit)});
        const bool taken = helper.write(document);
        if (!c.says) {
            EXPECT_TRUE(taken) << "the helper stopped reading a document within its cap";
        }
        expectOutcome(helper.finish(runLimit), c.exitCode, c.says);
    }
}

} // namespace
} // namespace corvanelle
