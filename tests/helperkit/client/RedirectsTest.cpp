/*
 * Checks the Redirects helpers without a network: which responses count as followable, how a
 * Location is resolved against the request URL and held to a base origin, and how method, body and
 * headers change with the status. Two helpers build the inputs, a bare response with a status and
 * an optional Location, and a POST carrying a body and three headers. Redirects::follow either
 * returns the next request or throws a HelperAPIError, and the table test accepts exactly one of
 * the two outcomes per case.
 */
#include "CorvanelleHelperKit/client/Redirects.h"

#include "CorvanelleHelperKit/client/HelperAPIError.h"

#include <gtest/gtest.h>

using namespace corvanelle;

namespace {

// Relative Locations resolve against this path: "next" replaces the last segment, giving
// .../v1/next, and "../../x" climbs from /api/helper/v1/ to /api/x.
const std::string requestURL = "http://127.0.0.1:8080/api/helper/v1/signature";

// Without a location the response has no Location header at all, so the tests can show that a
// redirect status alone is not enough to follow.
HTTPResponse redirect(int status, std::optional<std::string> location) {
    HTTPResponse response;
    response.status = status;
    if (location)
        response.headers.add("Location", *location);
    return response;
}

HTTPRequest postRequest() {
    HTTPRequest request;
    request.method = "POST";
    request.url = requestURL;
    request.body = Bytes(R"({"a":1})");
    request.headers.set("Authorization", "Bearer tok");
    request.headers.set("Content-Type", "application/json");
    request.headers.set("Accept", "application/json");
    return request;
}

} // namespace

TEST(Redirects, OnlyTheFiveRedirectStatusesWithALocationAreFollowed) {
    // Takes in the other 3xx codes and two non-redirect codes, and checks each status both with
    // and without a Location.
    for (const int status : {300, 301, 302, 303, 304, 305, 306, 307, 308, 200, 404}) {
        const bool redirectStatus =
            status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
        EXPECT_EQ(Redirects::isFollowable(redirect(status, "/x")), redirectStatus) << status;
        EXPECT_FALSE(Redirects::isFollowable(redirect(status, std::nullopt))) << status;
    }
}

// Where a Location leads from the server "http://127.0.0.1:8080": followed within its origin
// (to the URL given), refused as a redirect to the origin given, or refused as no URL at all.
TEST(Redirects, StayWithinTheBaseOrigin) {
    const auto origin = Uri::parse("http://127.0.0.1:8080");
    struct Case {
        std::string location;
        std::optional<std::string> followedTo;
        std::optional<HelperAPIError> error;
    };
    const auto elsewhere = [](std::string target) {
        return HelperAPIError::crossOriginRedirect(302, std::move(target));
    };
    // The followed URLs show the normalising: the fragment "#top" is dropped, an upper-case scheme
    // and the port "08080" become "http" and "8080", user info is removed and an empty path
    // becomes "/". "//host" borrows the request's scheme, "http:/x" and "mailto:" have no host,
    // and "/a b" fails to parse at all.
    const Case cases[] = {
        {"/v2/signature", "http://127.0.0.1:8080/v2/signature", std::nullopt},
        {"../../x?y=1#top", "http://127.0.0.1:8080/api/x?y=1", std::nullopt},
        {"next", "http://127.0.0.1:8080/api/helper/v1/next", std::nullopt},
        {"?page=2", "http://127.0.0.1:8080/api/helper/v1/signature?page=2", std::nullopt},
        {"HTTP://127.0.0.1:08080/x", "http://127.0.0.1:8080/x", std::nullopt},
        // A user name in the target never reaches the request.
        {"http://someone@127.0.0.1:8080/x", "http://127.0.0.1:8080/x", std::nullopt},
        {"http://127.0.0.1:8080", "http://127.0.0.1:8080/", std::nullopt},
        {"http://127.0.0.1:8081/x", std::nullopt, elsewhere("http://127.0.0.1:8081")},
        {"http://127.0.0.1/x", std::nullopt, elsewhere("http://127.0.0.1")},
        {"https://127.0.0.1:8080/x", std::nullopt, elsewhere("https://127.0.0.1:8080")},
        {"http://localhost:8080/x", std::nullopt, elsewhere("http://localhost:8080")},
        {"//evil.example/api/helper/v1/signature", std::nullopt, elsewhere("http://evil.example")},
        {"http:/x", std::nullopt, elsewhere("http:")},
        {"mailto:ann@example.com", std::nullopt, elsewhere("mailto:")},
        {"/a b", std::nullopt, HelperAPIError::invalidResponse("the redirect's Location is not a URL")},
    };
    HTTPRequest request;
    request.method = "GET";
    request.url = requestURL;
    // A return while an error is expected fails EXPECT_FALSE(c.error), and a throw while a URL is
    // expected fails EXPECT_FALSE(c.followedTo).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.location);
        try {
            const HTTPRequest next = Redirects::follow(request, redirect(302, c.location), *origin);
            EXPECT_EQ(next.url, c.followedTo);
            EXPECT_FALSE(c.error);
        } catch (const HelperAPIError& error) {
            EXPECT_EQ(error, c.error);
            EXPECT_FALSE(c.followedTo);
        }
    }
}

// The host is compared case-insensitively and 443, the https default port, counts as the same
// origin and is dropped from the URL. Port 8443 does not count as the same origin.
TEST(Redirects, DefaultPortsAndCaseMakeNoOtherOrigin) {
    HTTPRequest request;
    request.method = "GET";
    request.url = "https://Sig.Example/api/helper/v1/signature";
    const auto origin = Uri::parse("https://sig.example");
    EXPECT_EQ(Redirects::follow(request, redirect(308, "https://SIG.example:443/v2"), *origin).url,
              "https://sig.example/v2");
    EXPECT_THROW(Redirects::follow(request, redirect(308, "https://sig.example:8443/v2"), *origin),
                 HelperAPIError);
}

// 307 and 308 repeat the request; 303, and 301 or 302 after a POST, fetch with a GET. Every other
// header field, the token's too, goes along.
TEST(Redirects, MethodAndBodyByStatus) {
    const auto origin = Uri::parse("http://127.0.0.1:8080");
    struct Case {
        int status;
        std::string method;
        bool keepsBody;
    };
    // Each row gives the status, the method that follows it, and whether the body survives.
    for (const Case& c : {Case{307, "POST", true}, Case{308, "POST", true}, Case{301, "GET", false},
                          Case{302, "GET", false}, Case{303, "GET", false}}) {
        SCOPED_TRACE(c.status);
        const HTTPRequest next = Redirects::follow(postRequest(), redirect(c.status, "/moved"), *origin);
        EXPECT_EQ(next.method, c.method);
        EXPECT_EQ(next.body.has_value(), c.keepsBody);
        // Content-Type travels with the body and is dropped together with it.
        EXPECT_EQ(next.headers.get("Content-Type").has_value(), c.keepsBody);
        EXPECT_EQ(next.headers.get("Authorization"), "Bearer tok");
        EXPECT_EQ(next.headers.get("Accept"), "application/json");
        EXPECT_EQ(next.body, c.keepsBody ? postRequest().body : std::nullopt);
    }
    // A GET that is redirected by a 302 stays a GET, so only a POST is rewritten.
    HTTPRequest get = postRequest();
    get.method = "GET";
    get.body.reset();
    get.headers.remove("Content-Type");
    EXPECT_EQ(Redirects::follow(get, redirect(302, "/moved"), *origin).method, "GET");
}
