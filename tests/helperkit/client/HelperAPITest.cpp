/*
 * Drives HelperAPI over a real CurlTransport against a FakeServer that sends scripted answers by
 * method and path and logs every request it receives. The tests cover request headers and bodies,
 * the single status each endpoint accepts, how error answers map to HelperAPIError, the redirect
 * rules, Retry-After parsing, timeouts, the body size cap and header injection. Table tests use a
 * fresh server and client per case so scripts and logs do not carry over. FailingTransport checks
 * how exceptions thrown by a transport come out of the client.
 */
#include "CorvanelleHelperKit/client/HelperAPI.h"

#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/linux/CurlTransport.h"
#include "tests/support/server/ClosedPort.h"
#include "tests/support/server/FakeServer.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvanelle;
using corvanelle::testing::ClosedPort;
using corvanelle::testing::FakeServer;
using Answer = FakeServer::Answer;

namespace {

// Checked on every logged request.
const std::string userAgent = "CorvanelleHelper/1.2.3";
// Passed to registerDevice and expected verbatim as personToken in the request body.
const std::string personLink = "http://127.0.0.1/s/abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9";
// Decodes to exactly expectedPayload, field for field.
const std::string payloadJson =
    R"({"version":7,"publishedAt":"2024-05-01","checksum":"c7","html":"<p>Hi</p>","text":"Hi","autoRepair":true,"pollIntervalSeconds":900})";
const std::string registerJson =
    R"({"deviceId":"dev-1","deviceToken":"tok-1","person":{"name":"Ada","email":"ada@example.com"},"org":{"name":"Org"},"pollIntervalSeconds":1800})";

SignaturePayload expectedPayload() {
    return SignaturePayload{7, "2024-05-01", "c7", "<p>Hi</p>", "Hi", true, 900};
}

ReportBody sampleReport() {
    return ReportBody{"1.2.3", "14.5", 7, "c7", false, {"MAIL_LOCKED"}};
}

// Short limits keep the failure cases fast; the production values are the defaults.
CurlTransport::Options quickOptions() {
    // Ten seconds overall bounds every call; tests that need a shorter deadline override it.
    CurlTransport::Options options;
    options.idleTimeout = std::chrono::seconds(1);
    options.deadline = std::chrono::milliseconds(10'000);
    return options;
}

class HelperAPITest : public ::testing::Test {
protected:
    // Each call builds a new client with its own transport, aimed at the fixture's server.
    HelperAPI api(CurlTransport::Options options = quickOptions()) {
        return HelperAPI(server.baseURL(), std::make_shared<CurlTransport>(options), userAgent);
    }

    // Runs `call`, which must fail, and returns its error.
    template <typename Call> HelperAPIError failure(Call call) {
        try {
            call();
        } catch (const HelperAPIError& error) {
            return error;
        }
        // The call returned normally, so a failure is recorded and a placeholder error is
        // returned, which also fails the caller's comparison.
        ADD_FAILURE() << "the call succeeded";
        return HelperAPIError::network("succeeded");
    }

    FakeServer server;
};

} // namespace

TEST_F(HelperAPITest, EveryRequestCarriesItsHeadersAndBody) {
    server.script("POST", "/api/helper/v1/register", Answer::json(201, registerJson));
    server.script("GET", "/api/helper/v1/signature", Answer::json(200, payloadJson));
    server.script("POST", "/api/helper/v1/report", Answer::json(200, R"({"ok":true,"upToDate":true})"));
    const auto client = api();
    // The three signature calls send a tag, no tag and an empty tag; the empty tag still goes out
    // as "" in If-None-Match.
    client.registerDevice(personLink, "Ada's Mac", "1.2.3", "14.5");
    client.signature("tok-1", "abc");
    client.signature("tok-1", std::nullopt);
    client.signature("tok-1", "");
    client.report("tok-1", sampleReport());

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 5u);
    struct Expect {
        std::string method, path;
        std::optional<std::string> contentType, authorization, ifNoneMatch, body;
    };
    // The expected requests, in order: the register body gains platform "macos", and the GET
    // requests have an empty body and no Content-Type.
    const Expect expected[] = {
        {"POST", "/api/helper/v1/register", "application/json", std::nullopt, std::nullopt,
         R"({"personToken":")" + personLink +
             R"(","deviceName":"Ada's Mac","helperVersion":"1.2.3","osVersion":"14.5","platform":"macos"})"},
        {"GET", "/api/helper/v1/signature", std::nullopt, "Bearer tok-1", "\"abc\"", ""},
        {"GET", "/api/helper/v1/signature", std::nullopt, "Bearer tok-1", std::nullopt, ""},
        {"GET", "/api/helper/v1/signature", std::nullopt, "Bearer tok-1", "\"\"", ""},
        {"POST", "/api/helper/v1/report", "application/json", "Bearer tok-1", std::nullopt,
         R"({"helperVersion":"1.2.3","osVersion":"14.5","installedVersion":7,"installedChecksum":"c7","repaired":false,"errors":["MAIL_LOCKED"]})"},
    };
    for (std::size_t i = 0; i < log.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].method, expected[i].method);
        EXPECT_EQ(log[i].path, expected[i].path);
        EXPECT_EQ(log[i].header("Accept"), "application/json");
        EXPECT_EQ(log[i].header("User-Agent"), userAgent);
        EXPECT_EQ(log[i].header("Content-Type"), expected[i].contentType);
        EXPECT_EQ(log[i].header("Authorization"), expected[i].authorization);
        EXPECT_EQ(log[i].header("If-None-Match"), expected[i].ifNoneMatch);
        // No Expect header may appear, even on POST requests that carry a body.
        EXPECT_EQ(log[i].header("Expect"), std::nullopt);
        EXPECT_EQ(log[i].body, expected[i].body);
    }
}

// registerDevice accepts only 201: a 200 with a valid body is a server error whose code is
// "unknown" because the body has no error member; a token containing CR LF fails decoding, so it
// can never reach a header later.
TEST_F(HelperAPITest, RegisterAcceptsOnly201) {
    struct Case {
        Answer answer;
        std::optional<RegisterResponse> response;
        std::optional<HelperAPIError> error;
    };
    const RegisterResponse registered{"dev-1", "tok-1", {"Ada", "ada@example.com"}, {"Org"}, 1800};
    const Case cases[] = {
        {Answer::json(201, registerJson), registered, std::nullopt},
        {Answer::json(200, registerJson), std::nullopt, HelperAPIError::server(200, "unknown", std::nullopt)},
        {Answer::json(201, R"({"deviceId":"dev-1"})"), std::nullopt,
         HelperAPIError::invalidResponse("could not decode RegisterResponse")},
        {Answer::json(
             201,
             R"({"deviceId":"d","deviceToken":"t\r\nX-Evil: 1","person":{"name":"A","email":"e"},"org":{"name":"O"},"pollIntervalSeconds":60})"),
         std::nullopt, HelperAPIError::invalidResponse("could not decode RegisterResponse")},
        {Answer::json(410, R"({"error":"link_used"})"), std::nullopt,
         HelperAPIError::server(410, "link_used", std::nullopt)},
        {Answer::json(500, "oops"), std::nullopt, HelperAPIError::server(500, "unknown", std::nullopt)},
    };
    for (const auto& c : cases) {
        // A fresh server per case keeps each script and log separate.
        FakeServer fresh;
        fresh.script("POST", "/api/helper/v1/register", c.answer);
        const HelperAPI client(fresh.baseURL(), std::make_shared<CurlTransport>(quickOptions()), userAgent);
        SCOPED_TRACE(c.answer.status);
        if (c.response)
            EXPECT_EQ(client.registerDevice(personLink, "Mac", "1.2.3", "14.5"), *c.response);
        else
            EXPECT_EQ(failure([&] { client.registerDevice(personLink, "Mac", "1.2.3", "14.5"); }), *c.error);
    }
}

TEST_F(HelperAPITest, SignatureStatusTable) {
    struct Case {
        std::string name;
        Answer answer;
        std::optional<SignatureFetch> fetch;
        std::optional<HelperAPIError> error;
    };
    // The header's 120 is carried into the error as a retry-after of 120.0.
    Answer retry = Answer::json(503, R"({"error":"maintenance"})");
    retry.headers.emplace_back("Retry-After", "120");
    Answer redirectNowhere; // a redirect status without a Location cannot be followed
    redirectNowhere.status = 302;
    Answer notModified;
    notModified.status = 304;
    // A 404 counts as notPublished only with the text code "not_published"; other codes are kept,
    // and bodies that are not an object with a text error member fall back to "unknown".
    const auto server404 = HelperAPIError::server(404, "unknown", std::nullopt);
    const Case cases[] = {
        {"new", Answer::json(200, payloadJson), SignatureFetch::newSignature(expectedPayload()),
         std::nullopt},
        {"undecodable", Answer::json(200, R"({"version":1.5})"), std::nullopt,
         HelperAPIError::invalidResponse("could not decode SignaturePayload")},
        {"unchanged without If-None-Match", notModified, SignatureFetch::unchanged(), std::nullopt},
        {"not published", Answer::json(404, R"({"error":"not_published"})"), SignatureFetch::notPublished(),
         std::nullopt},
        {"404 other code", Answer::json(404, R"({"error":"no_device"})"), std::nullopt,
         HelperAPIError::server(404, "no_device", std::nullopt)},
        {"404 empty", Answer::json(404, ""), std::nullopt, server404},
        {"404 not JSON", Answer::json(404, "<html>not found</html>"), std::nullopt, server404},
        {"404 array", Answer::json(404, R"(["not_published"])"), std::nullopt, server404},
        {"404 numeric code", Answer::json(404, R"({"error":404})"), std::nullopt, server404},
        {"401", Answer::json(401, R"({"error":"revoked"})"), std::nullopt,
         HelperAPIError::server(401, "revoked", std::nullopt)},
        {"503 with Retry-After", retry, std::nullopt, HelperAPIError::server(503, "maintenance", 120.0)},
        {"redirect without a Location", redirectNowhere, std::nullopt,
         HelperAPIError::server(302, "unknown", std::nullopt)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fresh;
        fresh.script("GET", "/api/helper/v1/signature", c.answer);
        const HelperAPI client(fresh.baseURL(), std::make_shared<CurlTransport>(quickOptions()), userAgent);
        if (c.fetch)
            EXPECT_EQ(client.signature("tok", std::nullopt), *c.fetch);
        else
            EXPECT_EQ(failure([&] { client.signature("tok", std::nullopt); }), *c.error);
        // Exactly one request per case: an error answer is not retried, and the 302 without a
        // Location is not followed.
        EXPECT_EQ(fresh.requests().size(), 1u);
    }
}

// report accepts only 200; a 201 is a server error, and an answer missing upToDate fails decoding.
TEST_F(HelperAPITest, ReportAcceptsOnly200) {
    struct Case {
        Answer answer;
        std::optional<ReportResponse> response;
        std::optional<HelperAPIError> error;
    };
    const Case cases[] = {
        {Answer::json(200, R"({"ok":true,"upToDate":false,"current":{"version":8,"checksum":"c8"}})"),
         ReportResponse{true, false, ReportResponse::Current{8, "c8"}}, std::nullopt},
        {Answer::json(201, R"({"ok":true,"upToDate":true})"), std::nullopt,
         HelperAPIError::server(201, "unknown", std::nullopt)},
        {Answer::json(200, R"({"ok":true})"), std::nullopt,
         HelperAPIError::invalidResponse("could not decode ReportResponse")},
        {Answer::json(429, R"({"error":"slow_down"})"), std::nullopt,
         HelperAPIError::server(429, "slow_down", std::nullopt)},
    };
    for (const auto& c : cases) {
        FakeServer fresh;
        fresh.script("POST", "/api/helper/v1/report", c.answer);
        const HelperAPI client(fresh.baseURL(), std::make_shared<CurlTransport>(quickOptions()), userAgent);
        SCOPED_TRACE(c.answer.status);
        if (c.response)
            EXPECT_EQ(client.report("tok", sampleReport()), *c.response);
        else
            EXPECT_EQ(failure([&] { client.report("tok", sampleReport()); }), *c.error);
    }
}

namespace {

Answer redirectTo(int status, std::string location) {
    // A bare redirect that carries only a status and a Location.
    Answer answer;
    answer.status = status;
    answer.headers.emplace_back("Location", std::move(location));
    return answer;
}

} // namespace

// A server that moved its API on the same origin is followed there, with the token, the entity
// tag, and for 307/308 the method and body.
TEST_F(HelperAPITest, SameOriginRedirectsAreFollowed) {
    // A relative Location on 308 and, below, an absolute same-origin URL on 307.
    server.script("GET", "/api/helper/v1/signature", redirectTo(308, "/v2/signature"));
    server.script("GET", "/v2/signature", Answer::json(200, payloadJson));
    server.script("POST", "/api/helper/v1/report", redirectTo(307, server.baseURL() + "/v2/report"));
    server.script("POST", "/v2/report", Answer::json(200, R"({"ok":true,"upToDate":true})"));
    const auto client = api();
    EXPECT_EQ(client.signature("tok-1", "c6"), SignatureFetch::newSignature(expectedPayload()));
    EXPECT_EQ(client.report("tok-1", sampleReport()), (ReportResponse{true, true, std::nullopt}));

    const auto log = server.requests();
    ASSERT_EQ(log.size(), 4u);
    EXPECT_EQ(log[1].method, "GET");
    EXPECT_EQ(log[1].path, "/v2/signature");
    // The entity tag is sent again on the followed request.
    EXPECT_EQ(log[1].header("If-None-Match"), "\"c6\"");
    EXPECT_EQ(log[3].method, "POST");
    EXPECT_EQ(log[3].path, "/v2/report");
    // The 307 keeps the POST body byte for byte, along with its Content-Type.
    EXPECT_EQ(log[3].body, log[2].body);
    EXPECT_EQ(log[3].header("Content-Type"), "application/json");
    for (const std::size_t followed : {1u, 3u}) {
        EXPECT_EQ(log[followed].header("Authorization"), "Bearer tok-1");
        EXPECT_EQ(log[followed].header("User-Agent"), userAgent);
    }
}

// Every request may carry the device token: a redirect to another host (or port, or scheme) is
// refused before anything is sent there.
TEST_F(HelperAPITest, RedirectToAnotherOriginIsRefusedBeforeAnythingReachesIt) {
    // A second server listens on another port, which makes it another origin.
    FakeServer other;
    const std::string elsewhere = other.baseURL() + "/api/helper/v1/signature";
    server.script("GET", "/api/helper/v1/signature", redirectTo(302, elsewhere));
    server.script("POST", "/api/helper/v1/report",
                  redirectTo(308, other.baseURL() + "/api/helper/v1/report"));
    // Same host and port, but the https scheme makes it another origin, so it is refused too.
    server.script("POST", "/api/helper/v1/register",
                  redirectTo(307, "https://127.0.0.1:" + std::to_string(server.port())));
    other.script("GET", "/api/helper/v1/signature", Answer::json(200, payloadJson));
    const auto client = api();

    const auto refused = failure([&] { client.signature("tok-1", "c6"); });
    // The error names only the target's origin, not the path it redirected to, and it is not
    // marked transient.
    EXPECT_EQ(refused, HelperAPIError::crossOriginRedirect(302, other.baseURL()));
    EXPECT_FALSE(refused.isTransient());
    EXPECT_EQ(std::string(refused.what()), "The server redirected the request to another origin (" +
                                               other.baseURL() +
                                               ") with status 302; the redirect was not followed.");
    EXPECT_EQ(failure([&] { client.report("tok-1", sampleReport()); }),
              HelperAPIError::crossOriginRedirect(308, other.baseURL()));
    EXPECT_EQ(failure([&] { client.registerDevice(personLink, "Mac", "1", "1"); }),
              HelperAPIError::crossOriginRedirect(307, "https://127.0.0.1:" + std::to_string(server.port())));
    // Nothing reached the other server; the first server got exactly one request per call.
    EXPECT_TRUE(other.requests().empty());
    EXPECT_EQ(server.requests().size(), 3u);
}

// At most five redirects per request: the fifth still leads to an answer, a sixth is a failure.
TEST_F(HelperAPITest, RedirectsStopAfterFive) {
    struct Case {
        const char* name;
        int redirects; // before the answer; -1: for ever
        std::optional<HelperAPIError> error;
    };
    const Case cases[] = {
        {"five, then the signature", 5, std::nullopt},
        {"a loop", -1, HelperAPIError::network("too many redirects (more than 5)")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeServer fresh;
        // Five redirects plus the answer make six requests; in the loop the original and five
        // followed requests also make six, and the sixth redirect is the one refused.
        const int scripted = c.redirects < 0 ? 1 : c.redirects;
        for (int i = 0; i < scripted; ++i)
            fresh.script("GET", "/api/helper/v1/signature", redirectTo(302, "/api/helper/v1/signature"));
        if (c.redirects >= 0)
            fresh.script("GET", "/api/helper/v1/signature", Answer::json(200, payloadJson));
        const HelperAPI client(fresh.baseURL(), std::make_shared<CurlTransport>(quickOptions()), userAgent);
        if (c.error)
            EXPECT_EQ(failure([&] { client.signature("tok", std::nullopt); }), *c.error);
        else
            EXPECT_EQ(client.signature("tok", std::nullopt), SignatureFetch::newSignature(expectedPayload()));
        EXPECT_EQ(fresh.requests().size(), 6u);
    }
}

TEST_F(HelperAPITest, RetryAfterIsReadOnlyAsADecimalNumberOfSeconds) {
    // 400 digits are far too long for any integer type.
    const std::string zeros(400, '0');
    const std::pair<std::string, std::optional<double>> cases[] = {
        {"120", 120.0},
        {"1.5", 1.5},
        {".5", 0.5},
        {"5.", 5.0},
        {"0", 0.0},
        {"-5", -5.0},
        {"+7", 7.0},
        {"", std::nullopt},
        {" 120", std::nullopt},
        {"120 ", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"1e3", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"0x10", std::nullopt},
        {"1.2.3", std::nullopt},
        {".", std::nullopt},
        {"-", std::nullopt},
        // A server cannot park the computer for longer than a week.
        {"99999999999", 604800.0},
        {"-99999999999", -604800.0},
        {"1" + zeros, 604800.0},
        {"0." + zeros + "1", 0.0},
    };
    // Only an optional sign, digits and at most one dot are read; results are clamped to ±604800
    // seconds, and a value too small to represent reads as 0.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(retryAfterSeconds(text), expected) << text;

    // And through a real answer; the header name is matched without regard to case.
    Answer answer = Answer::json(429, "{}");
    // The lower-case header name is still found.
    answer.headers.emplace_back("retry-after", "30");
    server.script("GET", "/api/helper/v1/signature", answer);
    EXPECT_EQ(failure([&] { api().signature("tok", std::nullopt); }).retryAfter(), 30.0);
}

TEST_F(HelperAPITest, UnreachableOrSilentServersFailAsNetwork) {
    // A bound socket that never listens refuses connections, and nobody else can take the port.
    const ClosedPort refused;
    const HelperAPI closed(refused.baseURL(), std::make_shared<CurlTransport>(quickOptions()), userAgent);
    const auto refusedError = failure([&] { closed.signature("tok", std::nullopt); });
    EXPECT_EQ(refusedError.kind(), HelperAPIError::Kind::network);
    // "onnect" matches both "Connect" and "connect" in the transport's message; the error is
    // marked transient.
    EXPECT_NE(refusedError.message().find("onnect"), std::string::npos) << refusedError.message();
    EXPECT_TRUE(refusedError.isTransient());

    // Silent after reading the request: the idle time-out ends it.
    Answer stall;
    // The server goes silent after reading the request, so the one-second idle time-out ends the
    // call.
    stall.pace = Answer::Pace::stall;
    server.script("GET", "/api/helper/v1/signature", stall);
    EXPECT_EQ(failure([&] { api().signature("tok", std::nullopt); }).kind(), HelperAPIError::Kind::network);

    // Never silent, never done: the overall deadline ends it.
    Answer trickle;
    trickle.pace = Answer::Pace::trickle;
    // A byte every 50 ms keeps the idle timer from firing, so only the 400 ms deadline can end the
    // call.
    trickle.trickleInterval = std::chrono::milliseconds(50);
    server.script("POST", "/api/helper/v1/report", trickle);
    auto options = quickOptions();
    options.deadline = std::chrono::milliseconds(400);
    EXPECT_EQ(failure([&] { api(options).report("tok", sampleReport()); }).kind(),
              HelperAPIError::Kind::network);
}

TEST_F(HelperAPITest, OversizedAnswersAreRefused) {
    auto options = quickOptions();
    // 4097 spaces plus the payload exceed the 4096-byte cap already by the declared
    // Content-Length.
    options.maxBodyBytes = 4096;
    const auto tooLarge = HelperAPIError::invalidResponse("the answer is larger than 4096 bytes");
    // Announced by its length.
    server.script("GET", "/api/helper/v1/signature", Answer::json(200, std::string(4097, ' ') + payloadJson));
    EXPECT_EQ(failure([&] { api(options).signature("tok", std::nullopt); }), tooLarge);
    // Streamed without a length.
    Answer flood;
    flood.pace = Answer::Pace::trickle;
    // A zero interval streams without pause and without a length, so the cap must be enforced
    // while reading.
    flood.trickleInterval = std::chrono::milliseconds(0);
    server.script("POST", "/api/helper/v1/report", flood);
    EXPECT_EQ(failure([&] { api(options).report("tok", sampleReport()); }), tooLarge);
    // At the limit it is still read.
    server.script("POST", "/api/helper/v1/register",
                  Answer::json(201, registerJson + std::string(4096 - registerJson.size(), ' ')));
    EXPECT_EQ(api(options).registerDevice(personLink, "Mac", "1", "1").deviceId, "dev-1");
}

TEST_F(HelperAPITest, HeaderValuesWithLineBreaksAreNeverSent) {
    const auto client = api();
    for (const std::string& bad :
         std::vector<std::string>{"tok\r\nX-Evil: 1", "tok\n", std::string("tok\0x", 5)}) {
        EXPECT_EQ(failure([&] { client.signature(bad, std::nullopt); }).kind(),
                  HelperAPIError::Kind::network);
        EXPECT_EQ(failure([&] { client.report(bad, sampleReport()); }).kind(), HelperAPIError::Kind::network);
        EXPECT_EQ(failure([&] { client.signature("tok", bad); }).kind(), HelperAPIError::Kind::network);
    }
    // Each bad value is refused before any connection, as a network error, so the server logged
    // nothing.
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(HelperAPITest, BaseURLWithTrailingSlashGivesTheSamePath) {
    server.script("GET", "/api/helper/v1/signature", Answer::json(200, payloadJson));
    const HelperAPI client(server.baseURL() + "/", std::make_shared<CurlTransport>(quickOptions()),
                           userAgent);
    EXPECT_EQ(client.signature("tok", std::nullopt), SignatureFetch::newSignature(expectedPayload()));
    // The trailing slash on the base URL is not doubled in the request path.
    EXPECT_EQ(server.requests().at(0).path, "/api/helper/v1/signature");
}

namespace {

// A transport that fails the way a platform error does; the client must keep its text.
class FailingTransport : public HTTPTransport {
public:
    // Holds the exception that every send rethrows.
    explicit FailingTransport(std::exception_ptr failure) : failure_(std::move(failure)) {}
    HTTPResponse send(const HTTPRequest&) override { std::rethrow_exception(failure_); }

private:
    std::exception_ptr failure_;
};

} // namespace

// A TransportError becomes a network HelperAPIError with its text unchanged, and a HelperAPIError
// thrown by the transport passes through as it is.
TEST(HelperAPITransportFailure, PlatformTextBecomesNetworkAndOwnErrorsPassThrough) {
    const auto call = [](std::exception_ptr failure) {
        // The host is never contacted, because the transport throws before any response exists.
        const HelperAPI client("https://h", std::make_shared<FailingTransport>(failure), userAgent);
        try {
            client.signature("tok", std::nullopt);
        } catch (const HelperAPIError& error) {
            return error;
        }
        return HelperAPIError::network("no failure");
    };
    EXPECT_EQ(call(std::make_exception_ptr(TransportError("The Internet connection appears to be offline."))),
              HelperAPIError::network("The Internet connection appears to be offline."));
    EXPECT_EQ(call(std::make_exception_ptr(HelperAPIError::invalidResponse("not HTTP"))),
              HelperAPIError::invalidResponse("not HTTP"));
}
