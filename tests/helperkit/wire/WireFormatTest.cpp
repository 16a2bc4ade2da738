/*
 * Tests the wire layer: texts cut to a count of user-perceived characters with invalid UTF-8
 * replaced, request bodies written as JSON in a fixed member order, response and payload records
 * decoded with type and range checks, and how HelperAPIError sorts failures. The decoded helper
 * turns a JsonFormatError into std::nullopt, so each table lists either the record expected or
 * std::nullopt for input that must be refused.
 */
#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/wire/TextCut.h"

#include <cmath>
#include <gtest/gtest.h>

using namespace corvanelle;

namespace {

// Builds the long inputs; a count of zero or less gives an empty string.
std::string repeat(const std::string& unit, int times) {
    std::string out;
    for (int i = 0; i < times; ++i)
        out += unit;
    return out;
}

// Only JsonFormatError is caught: any other exception from decode escapes and fails the test, so
// refused input must fail in exactly this way.
template <typename Record> std::optional<Record> decoded(const std::string& json) {
    try {
        return Record::decode(json);
    } catch (const JsonFormatError&) {
        return std::nullopt;
    }
}

} // namespace

// The count is in clusters, not bytes or code points: the family sequence is many bytes but one
// character, so 130 of them cut to 120 keeps 120 whole sequences.
TEST(WireFormat, TextsAreCutByUserPerceivedCharacters) {
    const std::string family =
        "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7"; // one cluster
    const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";                    // one cluster
    const std::string eAcute = "e\xCC\x81";                                         // e + combining acute
    const std::string crlf = "\r\n";                                                // one cluster
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    // The 39/40/41 rows pin the boundary: a text at or under the count is kept whole. With a count
    // of 2, "a\r\nb" keeps "a\r\n", since CR LF counts as one. A lone lead byte with a count of 1
    // becomes one replacement sequence, so a replacement counts as a character.
    const Case cases[] = {
        {repeat("a", 200), 120, repeat("a", 120)},
        {repeat("a", 39), 40, repeat("a", 39)},
        {repeat("a", 40), 40, repeat("a", 40)},
        {repeat("a", 41), 40, repeat("a", 40)},
        {repeat(family, 130), 120, repeat(family, 120)},
        {repeat(flag, 41), 40, repeat(flag, 40)},
        {repeat(eAcute, 41), 40, repeat(eAcute, 40)},
        {"a" + crlf + "b", 2, "a" + crlf},
        {"", 40, ""},
        // Invalid UTF-8 is replaced, never passed on or cut into.
        {"Mac\xFF\xFE", 40, "Mac\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xC3", 1, "\xEF\xBF\xBD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(prefixCharacters(c.text, c.count), c.expected) << c.text;
}

TEST(WireFormat, RegisterBodyIsCutRepairedAndInDeclaredOrder) {
    // deviceName is 200 two-byte characters plus one invalid byte. It is cut to 120 characters, so
    // the invalid byte, past the cut, is gone. osVersion is cut from 41 digits to 40.
    const auto body =
        HelperAPI::Body::make("https://h/s/tok", repeat("\xC3\xA9", 200) + "\xFF", "1.0", repeat("9", 41));
    EXPECT_EQ(body.deviceName, repeat("\xC3\xA9", 120));
    EXPECT_EQ(body.osVersion, repeat("9", 40));
    const auto odd = HelperAPI::Body::make("l", "Ada\xFF", "1", "14");
    // compact keeps the order the body writes its members in: personToken, deviceName,
    // helperVersion, osVersion, then platform, which make is not given and is written as "macos".
    // The invalid byte inside the cut is replaced.
    EXPECT_EQ(JsonFields::compact(odd.toJson()), "{\"personToken\":\"l\",\"deviceName\":\"Ada\xEF\xBF\xBD\","
                                                 "\"helperVersion\":\"1\",\"osVersion\":\"14\","
                                                 "\"platform\":\"macos\"}");
}

TEST(WireFormat, ReportBodyWritesNullsAndOmitsOsVersion) {
    // With no values, the installed members are written as null while osVersion is left out
    // entirely.
    EXPECT_EQ(
        JsonFields::compact(ReportBody{"1.0", std::nullopt, std::nullopt, std::nullopt, false, {}}.toJson()),
        R"({"helperVersion":"1.0","installedVersion":null,"installedChecksum":null,"repaired":false,"errors":[]})");
    const ReportBody full{"1.0", "14.5", 3, "abc", true, {"MAIL_LOCKED", "NETWORK"}};
    const auto text = JsonFields::compact(full.toJson());
    EXPECT_EQ(
        text,
        R"({"helperVersion":"1.0","osVersion":"14.5","installedVersion":3,"installedChecksum":"abc","repaired":true,"errors":["MAIL_LOCKED","NETWORK"]})");
    // The full body decodes back to an equal record.
    EXPECT_EQ(ReportBody::decode(text), full);
    // On decoding, an osVersion of null and missing installed members both give empty optionals.
    EXPECT_EQ(ReportBody::decode(R"({"helperVersion":"1","osVersion":null,"repaired":false,"errors":[]})"),
              (ReportBody{"1", std::nullopt, std::nullopt, std::nullopt, false, {}}));
}

TEST(WireFormat, SignaturePayloadDecodingChecksTypesAndRanges) {
    // Adds the checksum, html and text members, so that cases differ only in version, publishedAt,
    // autoRepair, pollIntervalSeconds or extra members.
    const auto with = [](const std::string& members) {
        return "{" + members + R"(,"checksum":"c","html":"<p>","text":"t"})";
    };
    const std::string base = R"("autoRepair":false,"pollIntervalSeconds":60)";
    const SignaturePayload plain{5, std::nullopt, "c", "<p>", "t", false, 60};
    struct Case {
        std::string json;
        std::optional<SignaturePayload> expected;
    };
    auto published = plain;
    published.publishedAt = "2024-01-01T00:00:00Z";
    auto negative = plain;
    negative.version = -5;
    auto clamped = plain;
    // An oversized pollIntervalSeconds such as 99999999999 is clamped to 604800, not refused.
    clamped.pollIntervalSeconds = 604800;
    auto huge = plain;
    huge.version = INT64_MAX;
    auto hundred = plain;
    hundred.version = 100;
    auto zero = plain;
    zero.version = 0;
    auto largestFloat = plain; // the largest double below 2^63
    // 9.223372036854775808e18 is 2^63, one past INT64_MAX, and is refused; its negative is exactly
    // INT64_MIN and is accepted.
    largestFloat.version = 9223372036854774784;
    auto lowest = plain;
    lowest.version = INT64_MIN;
    auto hour = plain;
    hour.pollIntervalSeconds = 3600;
    // A publishedAt of null equals an absent one, and unknown members, even nested, are ignored.
    // autoRepair must be a boolean: missing, null or 1 is refused. A checksum holding a line break
    // is refused. A top-level array, empty or unclosed text, invalid UTF-8 and 100000-deep nesting
    // must each end as a JsonFormatError.
    const Case cases[] = {
        {with(R"("version":5,)" + base), plain},
        {with(R"("version":5,"publishedAt":null,)" + base), plain},
        {with(R"("version":5,"publishedAt":"2024-01-01T00:00:00Z",)" + base), published},
        {with(R"("version":5,"unknown":{"deep":[1,2,3]},)" + base), plain},
        {with(R"("version":-5,)" + base), negative},
        {with(R"("version":9223372036854775807,)" + base), huge},
        {with(R"("version":5,"autoRepair":false,"pollIntervalSeconds":99999999999)"), clamped},
        {with(R"("version":5,"pollIntervalSeconds":60)"), std::nullopt}, // no autoRepair
        {with(R"("version":5,"autoRepair":null,"pollIntervalSeconds":60)"), std::nullopt},
        // A JSON library that writes every number as floating point: integral values are read
        // as integers, fractions and values beyond 64 bits are not.
        {with(R"("version":5.0,)" + base), plain},
        {with(R"("version":1e2,)" + base), hundred},
        {with(R"("version":-0.0,)" + base), zero},
        {with(R"("version":9.223372036854774784e18,)" + base), largestFloat},
        {with(R"("version":-9.223372036854775808e18,)" + base), lowest},
        {with(R"("version":5,"autoRepair":false,"pollIntervalSeconds":3600.0)"), hour},
        {with(R"("version":5,"autoRepair":false,"pollIntervalSeconds":3600.5)"), std::nullopt},
        {with(R"("version":5.5,)" + base), std::nullopt},
        {with(R"("version":1e-2,)" + base), std::nullopt},
        {with(R"("version":1e300,)" + base), std::nullopt},
        {with(R"("version":-1e300,)" + base), std::nullopt},
        {with(R"("version":9.223372036854775808e18,)" + base), std::nullopt},
        {with(R"("version":1e999,)" + base), std::nullopt},
        {with(R"("version":9223372036854775808,)" + base), std::nullopt},
        {with(R"("version":123456789012345678901234567890,)" + base), std::nullopt},
        {with(R"("version":"5",)" + base), std::nullopt},
        {with(R"("version":true,)" + base), std::nullopt},
        {with(R"("version":5,"autoRepair":1,"pollIntervalSeconds":60)"), std::nullopt},
        {with(R"("version":5,"publishedAt":7,)" + base), std::nullopt},
        {R"({"version":5,"checksum":"c\nX: y","html":"","text":"","autoRepair":false,"pollIntervalSeconds":60})",
         std::nullopt},
        {R"([{"version":5}])", std::nullopt},
        {"", std::nullopt},
        {"{", std::nullopt},
        {"{\"version\":\"\xFF\"}", std::nullopt},
        {repeat("[", 100000), std::nullopt},
        {"{\"a\":" + repeat("[", 100000) + repeat("]", 100000) + "}", std::nullopt},
    };
    // Messages are cut to 120 characters so the 100000-bracket inputs don't flood the output.
    for (const auto& c : cases)
        EXPECT_EQ(decoded<SignaturePayload>(c.json), c.expected) << c.json.substr(0, 120);
}

TEST(WireFormat, ResponsesNeedTheirRequiredMembers) {
    // The unknown "extra" member is ignored.
    const std::string registerJson =
        R"({"deviceId":"d","deviceToken":"t","person":{"name":"A","email":"a@x"},"org":{"name":"O"},"pollIntervalSeconds":30,"extra":1})";
    EXPECT_EQ(decoded<RegisterResponse>(registerJson), (RegisterResponse{"d", "t", {"A", "a@x"}, {"O"}, 30}));
    // A record written by toJson and dumped decodes back to itself.
    EXPECT_EQ(decoded<RegisterResponse>(RegisterResponse{"d", "t", {"A", "a@x"}, {"O"}, 30}.toJson().dump()),
              (RegisterResponse{"d", "t", {"A", "a@x"}, {"O"}, 30}));
    // An integral float such as 30.0 is read as the integer 30.
    EXPECT_EQ(
        decoded<RegisterResponse>(
            R"({"deviceId":"d","deviceToken":"t","person":{"name":"A","email":"a@x"},"org":{"name":"O"},"pollIntervalSeconds":30.0})"),
        (RegisterResponse{"d", "t", {"A", "a@x"}, {"O"}, 30}));
    // In turn: a person without email, a null org, a person given as a string, a token holding a
    // NUL, and a fractional poll interval.
    for (
        const std::string bad : {
            R"({"deviceId":"d","deviceToken":"t","person":{"name":"A"},"org":{"name":"O"},"pollIntervalSeconds":30})",
            R"({"deviceId":"d","deviceToken":"t","person":{"name":"A","email":"a@x"},"org":null,"pollIntervalSeconds":30})",
            R"({"deviceId":"d","deviceToken":"t","person":"A","org":{"name":"O"},"pollIntervalSeconds":30})",
            R"({"deviceId":"d","deviceToken":"t\u0000","person":{"name":"A","email":"a@x"},"org":{"name":"O"},"pollIntervalSeconds":30})",
            R"({"deviceId":"d","deviceToken":"t","person":{"name":"A","email":"a@x"},"org":{"name":"O"},"pollIntervalSeconds":30.5})",
        })
        EXPECT_EQ(decoded<RegisterResponse>(bad), std::nullopt) << bad;

    // current may be absent or null. When present it must be an object with an integral version
    // and a checksum; a missing ok is refused.
    const std::pair<std::string, std::optional<ReportResponse>> reports[] = {
        {R"({"ok":true,"upToDate":true})", ReportResponse{true, true, std::nullopt}},
        {R"({"ok":true,"upToDate":false,"current":null})", ReportResponse{true, false, std::nullopt}},
        {R"({"ok":false,"upToDate":false,"current":{"version":2,"checksum":"x"},"more":[]})",
         ReportResponse{false, false, ReportResponse::Current{2, "x"}}},
        {R"({"ok":true,"upToDate":false,"current":{"version":2.0,"checksum":"x"}})",
         ReportResponse{true, false, ReportResponse::Current{2, "x"}}},
        {R"({"ok":true,"upToDate":false,"current":{"version":2.5,"checksum":"x"}})", std::nullopt},
        {R"({"ok":true,"upToDate":false,"current":{"version":2}})", std::nullopt},
        {R"({"ok":true,"upToDate":false,"current":[]})", std::nullopt},
        {R"({"upToDate":true})", std::nullopt},
    };
    for (const auto& [json, expected] : reports)
        EXPECT_EQ(decoded<ReportResponse>(json), expected) << json;
}

// Among these cases only 401 is unauthorized. 429, 5xx, network failures and invalid responses are
// transient, while other 4xx, 3xx and cross-origin redirects are not.
TEST(WireFormat, HelperAPIErrorClassification) {
    struct Case {
        HelperAPIError error;
        bool transient, unauthorized;
    };
    const Case cases[] = {
        {HelperAPIError::server(401, "x", std::nullopt), false, true},
        {HelperAPIError::server(404, "x", std::nullopt), false, false},
        {HelperAPIError::server(302, "x", std::nullopt), false, false},
        {HelperAPIError::server(429, "x", std::nullopt), true, false},
        {HelperAPIError::server(500, "x", std::nullopt), true, false},
        {HelperAPIError::server(503, "x", 5.0), true, false},
        {HelperAPIError::network("offline"), true, false},
        {HelperAPIError::invalidResponse("bad"), true, false},
        {HelperAPIError::crossOriginRedirect(302, "https://elsewhere.example"), false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.error.isTransient(), c.transient) << c.error.what();
        EXPECT_EQ(c.error.isUnauthorized(), c.unauthorized) << c.error.what();
    }
    // retryAfter gives the server's value and is empty for a network error.
    EXPECT_EQ(HelperAPIError::server(503, "x", 5.0).retryAfter(), 5.0);
    EXPECT_EQ(HelperAPIError::network("x").retryAfter(), std::nullopt);
    // Equality compares retryAfter as well: 5.0 against none differs.
    EXPECT_EQ(HelperAPIError::server(503, "x", 5.0), HelperAPIError::server(503, "x", 5.0));
    EXPECT_NE(HelperAPIError::server(503, "x", 5.0), HelperAPIError::server(503, "x", std::nullopt));
    // As with doubles, NAN never equals NAN, so two otherwise identical errors compare unequal.
    EXPECT_NE(HelperAPIError::server(503, "x", NAN), HelperAPIError::server(503, "x", NAN));
    // The kind counts: equal messages of different kinds differ.
    EXPECT_NE(HelperAPIError::network("x"), HelperAPIError::invalidResponse("x"));
    // Redirects with the same status but different targets differ.
    EXPECT_NE(HelperAPIError::crossOriginRedirect(302, "https://a"),
              HelperAPIError::crossOriginRedirect(302, "https://b"));
    // what() joins the status and the server's text into one sentence.
    EXPECT_STREQ(HelperAPIError::server(404, "not_published", std::nullopt).what(),
                 "The server answered with status 404 (not_published).");
}
