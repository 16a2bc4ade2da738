/*
 * Table tests for PersonLink::parse and PersonLink::refusal: which texts are accepted, which base
 * URL and token they yield, and how an app-scheme wrapper is unwrapped. Each case pairs an input
 * with the expected PersonLink or nullopt. link() builds the expected value from the base, the
 * input and the token. nameOf() builds host names of an exact length to probe the limit on the
 * whole name.
 */
#include "CorvanelleHelperKit/link/PersonLink.h"

#include <gtest/gtest.h>

using namespace corvanelle;

namespace {

const std::string token = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ0123-_9"; // 43 characters

// expected is nullopt when the text must be refused.
struct Case {
    std::string text;
    std::optional<PersonLink> expected;
};

// The second field keeps the text as given, trimmed but not rewritten; only the base is
// normalised, as the HTTPS and port cases show.
PersonLink link(std::string base, std::string text, std::string tok = token) {
    return PersonLink{std::move(base), std::move(text), std::move(tok)};
}

// A host name of `length` characters: labels of 62 letters, the last one shorter.
std::string nameOf(std::size_t length) {
    // Adds 63-character chunks of 62 letters and a dot, then fills the rest with b. For example,
    // 253 gives four chunks (252 characters) plus one b; 254 gives two b's. No label reaches the
    // per-label limit, so only the total length can cause a refusal.
    std::string name;
    while (name.size() + 63 < length)
        name += std::string(62, 'a') + '.';
    return name + std::string(length - name.size(), 'b');
}

} // namespace

// The token must be exactly 43 characters from letters, digits, '-' and '_', taken from the first
// s segment. Any escape, control character or non-ASCII byte in the host is refused, so the host
// contacted is the one shown.
TEST(PersonLink, AcceptsAndRejectsAsTheLinkRulesSay) {
    const std::string plain = "https://sig.example.com/s/" + token;
    const Case cases[] = {
        {plain, link("https://sig.example.com", plain)},
        // Surrounding white space and line breaks (ASCII and Unicode) are trimmed from `link`.
        {"  \t" + plain + "\r\n", link("https://sig.example.com", plain)},
        {"\u00A0\u2028" + plain + "\u3000", link("https://sig.example.com", plain)},
        // Token length and alphabet.
        {"https://h/s/" + token.substr(1), std::nullopt},
        {"https://h/s/" + token + "x", std::nullopt},
        {"https://h/s/" + token.substr(1) + "+", std::nullopt},
        {"https://h/s/" + token.substr(1) + "=", std::nullopt},
        {"https://h/s/" + token.substr(1) + ".", std::nullopt},
        {"https://h/s/" + token.substr(2) + "\xC3\xA9", std::nullopt}, // a non-ASCII letter
        {"https://h/s/" + token.substr(2) + "%C3%A9", std::nullopt},   // the same, escaped
        {"https://h/s/" + token.substr(1) + "%0D%0A", std::nullopt},   // CR LF
        // Scheme case: accepted, written back in lower case; the host keeps its case.
        {"HTTPS://Sig.Example.com/s/" + token,
         link("https://Sig.Example.com", "HTTPS://Sig.Example.com/s/" + token)},
        // Plain http only to the loopback host, exactly as written.
        {"http://localhost/s/" + token, link("http://localhost", "http://localhost/s/" + token)},
        {"http://127.0.0.1:8080/s/" + token,
         link("http://127.0.0.1:8080", "http://127.0.0.1:8080/s/" + token)},
        {"HTTP://localhost/s/" + token, link("http://localhost", "HTTP://localhost/s/" + token)},
        {"http://LOCALHOST/s/" + token, std::nullopt},
        {"http://local%68ost/s/" + token, std::nullopt},
        {"http://127.0.0.2/s/" + token, std::nullopt},
        {"http://[::1]/s/" + token, std::nullopt},
        {"http://sig.example.com/s/" + token, std::nullopt},
        {"https://[::1]/s/" + token, link("https://[::1]", "https://[::1]/s/" + token)},
        // The host is contacted exactly as it is shown: a plain ASCII name or address, or the
        // link is refused.
        {"https://nul.example.org%00.evil.example/s/" + token, std::nullopt},
        {"https://%73ig.example.com/s/" + token, std::nullopt}, // an escaped plain letter
        {"https://sig.example.com%2Fevil.example/s/" + token, std::nullopt},
        {"https://b%C3%BCcher.example/s/" + token, std::nullopt},
        {"https://b\xC3\xBC"
         "cher.example/s/" +
             token,
         std::nullopt},
        {"https://xn--bcher-kva.example/s/" + token,
         link("https://xn--bcher-kva.example", "https://xn--bcher-kva.example/s/" + token)},
        {"https://sig\x01.example.com/s/" + token, std::nullopt},
        {"https://sig.exa\tmple.com/s/" + token, std::nullopt},
        {"https://sig.example.com\x7F/s/" + token, std::nullopt},
        {"https://:443/s/" + token, std::nullopt},
        {"https://user@/s/" + token, std::nullopt},
        {"https://sig..example.com/s/" + token, std::nullopt},
        {"https://.example.com/s/" + token, std::nullopt},
        {"https://sig.example.com./s/" + token, std::nullopt},
        {"https://-sig.example.com/s/" + token, std::nullopt},
        {"https://sig-.example.com/s/" + token, std::nullopt},
        {"https://sig_x.example.com/s/" + token, std::nullopt},
        {"https://sig!.example.com/s/" + token, std::nullopt},
        {"https://" + std::string(63, 'a') + ".example/s/" + token,
         link("https://" + std::string(63, 'a') + ".example",
              "https://" + std::string(63, 'a') + ".example/s/" + token)},
        {"https://" + std::string(64, 'a') + ".example/s/" + token, std::nullopt},
        {"https://192.0.2.10:8443/s/" + token,
         link("https://192.0.2.10:8443", "https://192.0.2.10:8443/s/" + token)},
        {"https://127.1/s/" + token, std::nullopt}, // resolvers read these as other addresses
        {"https://2130706433/s/" + token, std::nullopt},
        {"https://0x7f.0.0.1/s/" + token, std::nullopt},
        {"https://010.0.0.1/s/" + token, std::nullopt},
        {"https://1.2.3.256/s/" + token, std::nullopt},
        {"https://sig.example.0x1/s/" + token, std::nullopt},
        // The other spellings a resolver reads as 127.0.0.1: hex with either case of "x", octal
        // parts, hex parts, fewer than four parts.
        {"https://0X7F000001/s/" + token, std::nullopt},
        {"https://0x7F000001/s/" + token, std::nullopt},
        {"https://sig.example.0X1/s/" + token, std::nullopt},
        {"https://127.0.0.0X1/s/" + token, std::nullopt},
        {"https://0177.0.0.1/s/" + token, std::nullopt},
        {"https://127.0.0.01/s/" + token, std::nullopt},
        {"https://017700000001/s/" + token, std::nullopt},
        {"https://0x7f.0x0.0x0.0x1/s/" + token, std::nullopt},
        {"https://127.0.1/s/" + token, std::nullopt},
        {"https://0x7f.1/s/" + token, std::nullopt},
        // Without the "0x" no reader takes hex digits for a number: a name.
        {"https://7F000001/s/" + token, link("https://7F000001", "https://7F000001/s/" + token)},
        // A whole name has at most 253 characters.
        {"https://" + nameOf(253) + "/s/" + token,
         link("https://" + nameOf(253), "https://" + nameOf(253) + "/s/" + token)},
        {"https://" + nameOf(254) + "/s/" + token, std::nullopt},
        {"https://" + nameOf(255) + "/s/" + token, std::nullopt},
        {"https://[0:0::1]/s/" + token, link("https://[::1]", "https://[0:0::1]/s/" + token)},
        {"https://[2001:DB8::1]/s/" + token,
         link("https://[2001:db8::1]", "https://[2001:DB8::1]/s/" + token)},
        {"https://[fe80::1%25eth0]/s/" + token, std::nullopt},
        {"https://[v1.example]/s/" + token, std::nullopt},
        {"https://[sig.example.com]/s/" + token, std::nullopt},
        // Only the first "s" counts; it needs a component after it.
        {"https://h/a/b/s/" + token + "/c/d?q=1#frag",
         link("https://h", "https://h/a/b/s/" + token + "/c/d?q=1#frag")},
        {"https://user:pw@h:8443/s/" + token, link("https://h:8443", "https://user:pw@h:8443/s/" + token)},
        {"https://h//s//" + token, link("https://h", "https://h//s//" + token)},
        {"https://h:0443/s/" + token, link("https://h:443", "https://h:0443/s/" + token)},
        {"https://h:/s/" + token, link("https://h", "https://h:/s/" + token)},
        {"https://h/s", std::nullopt},
        {"https://h/s/", std::nullopt},
        {"https://h/x/" + token, std::nullopt},
        {"https://h/s/bad/s/" + token, std::nullopt},
        {"https://h/S/" + token, std::nullopt},
        // Not a usable URL at all.
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"sig.example.com/s/" + token, std::nullopt},
        {"https:///s/" + token, std::nullopt},
        {"https:/s/" + token, std::nullopt},
        {"https://h:99999/s/" + token, std::nullopt},
        {"https://h/s/" + token + " x", std::nullopt},
        {"https://h/%zz/s/" + token, std::nullopt},
        {"https://a@b@h/s/" + token, std::nullopt},
        {"ftp://h/s/" + token, std::nullopt},
        {"mailto:someone@example.com?body=/s/" + token, std::nullopt},
        {"file:///s/" + token, std::nullopt},
        {std::string("https://h/s/") + token + '\0', std::nullopt},
        {"https://h/s/\xFF" + token, std::nullopt},
    };
    // The input is printed on failure because the cases have no names.
    for (const auto& c : cases)
        EXPECT_EQ(PersonLink::parse(c.text), c.expected) << c.text;
}

// The app scheme, in any case, carries a link in its query. The first item named exactly link is
// percent-decoded, trimmed and parsed again, so wrappers nest and a fragment after it is ignored.
// The inner link must pass every rule on its own, so a wrapped plain-http link to another host is
// refused.
TEST(PersonLink, AppSchemeUnwrapsToTheInnerLink) {
    const std::string inner = "https://sig.example.com:8443/s/" + token;
    // Parsing the inner link directly gives the expected result for every accepted wrapper.
    const auto direct = PersonLink::parse(inner);
    ASSERT_TRUE(direct);
    const Case cases[] = {
        {"corvanelle://connect?link=" + inner, direct},
        {"CORVANELLE:?link=" + inner, direct},
        {"corvanelle://connect/path?x=1&link=https%3A%2F%2Fsig.example.com%3A8443%2Fs%2F" + token +
             "&link=nope",
         direct},
        {"corvanelle://connect?link=%20" + inner + "%0A", direct}, // the inner link is trimmed too
        {"corvanelle://connect?link=" + inner + "#frag", direct},
        {"corvanelle://connect?link=corvanelle://again?link=" + inner, direct},
        {"corvanelle://connect?link=nope&link=" + inner, std::nullopt}, // only the first item
        {"corvanelle://connect?Link=" + inner, std::nullopt},
        {"corvanelle://connect?link", std::nullopt},
        {"corvanelle://connect?link=", std::nullopt},
        {"corvanelle://connect", std::nullopt},
        {"corvanelle://connect?link=http://example.com/s/" + token, std::nullopt},
        {"corvanelle://connect?link=%FF", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PersonLink::parse(c.text), c.expected) << c.text;
}

// refusal() gives nullopt exactly when parse succeeds. It gives unshowableHost for a bad host,
// also inside a wrapper once decoded (%2501 decodes to %01), and notALink when there is no link
// shape at all. With a bad host and a short token, notALink wins.
TEST(PersonLink, SaysWhyALinkIsRefused) {
    using Refusal = PersonLink::Refusal;
    const std::pair<std::string, std::optional<Refusal>> cases[] = {
        {"https://sig.example.com/s/" + token, std::nullopt},
        {"https://nul.example.org%00.evil.example/s/" + token, Refusal::unshowableHost},
        {"corvanelle://connect?link=https%3A%2F%2Fsig%2501.example.com%2Fs%2F" + token,
         Refusal::unshowableHost},
        {"https://127.1/s/" + token, Refusal::unshowableHost},
        {"https://nul.example.org%00.evil.example/s/short", Refusal::notALink}, // no link at all
        {"https:///s/" + token, Refusal::notALink},
        {"not a link", Refusal::notALink},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(PersonLink::refusal(text), expected) << text;
        // Keeps refusal() and parse() in agreement for every input.
        EXPECT_EQ(PersonLink::parse(text).has_value(), !expected) << text;
    }
}

// 2000 nested wrappers still unwrap to the inner link. A trailing bare % is an invalid escape when
// the outer value is decoded, so the whole text is refused.
TEST(PersonLink, ThousandsOfNestedWrappersNeitherCrashNorFail) {
    std::string text = "https://h/s/" + token;
    for (int i = 0; i < 2000; ++i)
        text = "corvanelle://x?link=" + text;
    EXPECT_EQ(PersonLink::parse(text), link("https://h", "https://h/s/" + token));
    EXPECT_EQ(PersonLink::parse(text + "%"), std::nullopt);
}
