/*
 * Checks that Uri::parse and Uri::resolve turn a reference and a base into the expected absolute
 * URI, or refuse it. Results are compared as text rebuilt by recomposed from the parsed parts, and
 * a resolve that yields no value is compared with std::nullopt.
 */
#include "CorvanelleHelperKit/link/Uri.h"

#include <gtest/gtest.h>

using namespace corvanelle;

namespace {

// The URI put back together from its parts.
std::string recomposed(const Uri& uri) {
    std::string text = uri.scheme + ":";
    if (uri.hasAuthority)
        text +=
            "//" + (uri.userinfo ? *uri.userinfo + "@" : "") + uri.host + (uri.port ? ":" + *uri.port : "");
    // The path goes in as it is and may be empty; for the base it is "/b/c/d;p".
    text += uri.path;
    if (uri.query)
        text += "?" + *uri.query;
    if (uri.fragment)
        text += "#" + *uri.fragment;
    return text;
}

} // namespace

// The reference resolution examples of RFC 3986, and references a Location field may hold.
TEST(Uri, ResolvesReferencesAgainstABase) {
    const auto base = Uri::parse("http://a/b/c/d;p?q");
    // ASSERT rather than EXPECT, so that a failed parse stops the test before base is dereferenced
    // below.
    ASSERT_TRUE(base);
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {"g:h", "g:h"},
        {"g", "http://a/b/c/g"},
        {"./g", "http://a/b/c/g"},
        {"g/", "http://a/b/c/g/"},
        {"/g", "http://a/g"},
        {"//g", "http://g"},
        {"?y", "http://a/b/c/d;p?y"},
        {"g?y", "http://a/b/c/g?y"},
        {"#s", "http://a/b/c/d;p?q#s"},
        {"g;x?y#s", "http://a/b/c/g;x?y#s"},
        {"", "http://a/b/c/d;p?q"},
        {".", "http://a/b/c/"},
        {"..", "http://a/b/"},
        {"../g", "http://a/b/g"},
        {"../..", "http://a/"},
        {"../../../g", "http://a/g"},
        {"/./g", "http://a/g"},
        {"/../g", "http://a/g"},
        {"g.", "http://a/b/c/g."},
        {"..g", "http://a/b/c/..g"},
        {"./../g", "http://a/b/g"},
        {"g/./h", "http://a/b/c/g/h"},
        {"g;x=1/../y", "http://a/b/c/y"},
        {"http:g", "http:g"},
        {"HTTPS://Other:8443/x/../y", "HTTPS://Other:8443/y"},
        {"//u@h:1/p", "http://u@h:1/p"},
        // What the syntax refuses: blanks, broken escapes, a port beyond 65535.
        {"/a b", std::nullopt},
        {"/%zz", std::nullopt},
        {"//h:65536/", std::nullopt},
    };
    for (const auto& [reference, expected] : cases) {
        const auto resolved = base->resolve(reference);
        // A refused reference and an expected std::nullopt then compare equal; the streamed
        // reference names the failing case.
        EXPECT_EQ(resolved ? std::optional(recomposed(*resolved)) : std::nullopt, expected) << reference;
    }
    // An authority with an empty path merges as "/".
    EXPECT_EQ(recomposed(*Uri::parse("http://h")->resolve("g")), "http://h/g");
}
