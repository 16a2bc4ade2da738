// The preview helper program itself, started as the application starts it: its one time limit
// and its cap on the document, where only the whole program shows whether they hold.
#include "tests/preview/support/HelperProcess.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <thread>

namespace corvanelle {
namespace {

using namespace std::chrono_literals;
using ::testing::HasSubstr;
using Helper = corvanelle::testing::HelperProcess;

const std::vector<std::string> arguments = {"--width", "320", "--height", "120", "--scale", "1"};

// A generous bound on a whole run, so that a helper that never ends fails the test.
constexpr auto runLimit = 120s;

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
// fresh limit it would draw it, well within those seconds.
TEST(PreviewProgram, OneLimitFromItsStartCoversReadingAndDrawing) {
    const std::string head = "<p style=\"font: 16px sans-serif\">Ada Lovelace, ";
    const std::string tail = "Analytical Engines</p>";
    struct Case {
        const char* name;
        std::optional<std::chrono::milliseconds> limit; // none: the product's own
        bool endComesAfterTheLimit;
        int exitCode;
        const char* says; // on standard error; none: the image on standard output
    };
    const Case cases[] = {
        {"the document at once", std::nullopt, false, 0, nullptr},
        {"the document's end after the limit", 4s, true, 2, "the page was not drawn in time"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> environment;
        if (c.limit)
            environment.push_back(limitVariable(*c.limit));
        Helper helper(CORVANELLE_PREVIEW_HELPER, arguments, environment);
        ASSERT_TRUE(helper.write(head));
        if (c.endComesAfterTheLimit) {
            ASSERT_TRUE(helper.waitUntilInputTaken(runLimit)) << "the helper never read its input";
            // The helper took the first piece: its limit started before this moment.
            const auto reading = std::chrono::steady_clock::now();
            helper.pause();
            ASSERT_TRUE(helper.write(tail));
            helper.closeInput();
            std::this_thread::sleep_until(reading + *c.limit + 50ms);
            helper.resume();
        } else {
            ASSERT_TRUE(helper.write(tail));
        }
        expectOutcome(helper.finish(runLimit), c.exitCode, c.says);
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
        Helper helper(CORVANELLE_PREVIEW_HELPER, arguments);
        const bool taken = helper.write(document);
        if (!c.says) {
            EXPECT_TRUE(taken) << "the helper stopped reading a document within its cap";
        }
        expectOutcome(helper.finish(runLimit), c.exitCode, c.says);
    }
}

} // namespace
} // namespace corvanelle
