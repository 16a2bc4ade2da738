/*
 * Talks to the server's helper API over an injected HTTPTransport. Each public call builds its
 * body or bearer header and passes through send, which assembles the request under baseURL and
 * api/helper/v1, checks the headers and follows redirects. It then passes through perform, which
 * turns any transport failure into a network error. The status picks either a decoded record or a
 * HelperAPIError built from the error body.
 */
#include "CorvanelleHelperKit/client/HelperAPI.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleCore/util/TextEncoding.h"
#include "CorvanelleHelperKit/client/HelperAPIError.h"
#include "CorvanelleHelperKit/client/Redirects.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"
#include "CorvanelleHelperKit/wire/TextCut.h"

#include <charconv>

namespace corvanelle {

namespace {

constexpr std::size_t deviceNameLength = 120;
constexpr std::size_t osVersionLength = 40;
constexpr std::string_view apiPath = "api/helper/v1";

// The error body's "error" member when it is a string.
std::optional<std::string> errorCode(const Bytes& body) {
    // Any exception while parsing or reading the member gives none, so even a non-JSON error body
    // still yields a HelperAPIError, with the code "unknown".
    try {
        const auto json = JsonFields::parseObject(body);
        return JsonFields::optionalText(json, "error");
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

HelperAPIError serverError(const HTTPResponse& response) {
    // A Retry-After that does not parse gives the error no delay.
    const auto retryAfter = response.headers.get("Retry-After");
    return HelperAPIError::server(response.status, errorCode(response.body).value_or("unknown"),
                                  retryAfter ? retryAfterSeconds(*retryAfter) : std::nullopt);
}

HTTPHeaders bearer(const std::string& token) {
    HTTPHeaders headers;
    headers.set("Authorization", "Bearer " + token);
    return headers;
}

template <typename Record> Record decodeAnswer(const HTTPResponse& response, const char* name) {
    // Any decoding failure becomes invalidResponse naming the record; the underlying message is
    // not kept.
    try {
        return Record::decode(response.body);
    } catch (const std::exception&) {
        throw HelperAPIError::invalidResponse(std::string("could not decode ") + name);
    }
}

} // namespace

HelperAPI::Body HelperAPI::Body::make(std::string personLink, std::string_view deviceName,
                                      std::string helperVersion, std::string_view osVersion) {
    return Body{std::move(personLink), prefixCharacters(deviceName, deviceNameLength),
                std::move(helperVersion), prefixCharacters(osVersion, osVersionLength)};
}

nlohmann::ordered_json HelperAPI::Body::toJson() const {
    nlohmann::ordered_json json;
    json["personToken"] = personToken;
    json["deviceName"] = deviceName;
    json["helperVersion"] = helperVersion;
    json["osVersion"] = osVersion;
    json["platform"] = platform;
    return json;
}

HelperAPI::HelperAPI(std::string baseURL, std::shared_ptr<HTTPTransport> transport, std::string userAgent)
    : baseURL(std::move(baseURL)), transport(std::move(transport)), userAgent(std::move(userAgent)) {}

HTTPResponse HelperAPI::send(const std::string& method, std::string_view path, std::optional<Bytes> body,
                             const HTTPHeaders& extra) const {
    HTTPRequest request;
    request.method = method;
    request.url = baseURL;
    // Joins with exactly one slash: base "B" or "B/" with path "/register" both give
    // "B/api/helper/v1/register". The path must start with '/', because substr(1) drops that
    // character.
    if (request.url.empty() || request.url.back() != '/')
        request.url += '/';
    request.url += std::string(apiPath) + "/" + std::string(path.substr(1));
    request.timeout = std::chrono::seconds(60);
    request.headers.set("Accept", "application/json");
    request.headers.set("User-Agent", userAgent);
    if (body) {
        request.body = std::move(body);
        request.headers.set("Content-Type", "application/json");
    }
    // Extra headers are set after the defaults, and every header, these included, passes the check
    // below before anything is sent.
    for (const auto& [name, value] : extra.fields())
        request.headers.set(name, value);
    // A line break in a value would let stored data write headers of its own.
    for (const auto& [name, value] : request.headers.fields())
        if (!isSafeHeaderValue(value))
            throw HelperAPIError::network("refused to send header " + name +
                                          ": its value holds a line break or NUL");

    HTTPResponse response = perform(request);
    // Answers that are not redirects return before baseURL is parsed, so an unparsable base fails
    // only once a redirect arrives.
    if (!Redirects::isFollowable(response))
        return response;
    const auto origin = Uri::parse(baseURL);
    if (!origin)
        throw HelperAPIError::invalidResponse("a redirect cannot be followed from " + baseURL);
    // followed counts the hops already made; after Redirects::maxFollowed of them, a further
    // redirect throws instead of being followed.
    for (int followed = 0; Redirects::isFollowable(response); ++followed) {
        if (followed == Redirects::maxFollowed)
            throw HelperAPIError::network("too many redirects (more than " +
                                          std::to_string(Redirects::maxFollowed) + ")");
        request = Redirects::follow(request, response, *origin);
        response = perform(request);
    }
    return response;
}

HTTPResponse HelperAPI::perform(const HTTPRequest& request) const {
    try {
        // A HelperAPIError from the transport passes unchanged; any other exception, standard or
        // not, becomes a network error.
        return transport->send(request);
    } catch (const HelperAPIError&) {
        throw;
    } catch (const std::exception& error) {
        throw HelperAPIError::network(error.what());
    } catch (...) {
        throw HelperAPIError::network("unknown transport failure");
    }
}

RegisterResponse HelperAPI::registerDevice(const std::string& personLink, std::string_view deviceName,
                                           const std::string& helperVersion,
                                           std::string_view osVersion) const {
    const auto body = Body::make(personLink, deviceName, helperVersion, osVersion);
    // Registration sends no bearer header; the personal link travels in the body.
    const auto response = send("POST", "/register", JsonFields::compact(body.toJson()), {});
    if (response.status != 201)
        throw serverError(response);
    return decodeAnswer<RegisterResponse>(response, "RegisterResponse");
}

SignatureFetch HelperAPI::signature(const std::string& token,
                                    const std::optional<std::string>& knownChecksum) const {
    auto headers = bearer(token);
    // The checksum is quoted as an entity tag, so abc goes out as "abc".
    if (knownChecksum)
        headers.set("If-None-Match", "\"" + *knownChecksum + "\"");
    const auto response = send("GET", "/signature", std::nullopt, headers);
    // Only a 404 whose error code is not_published is a normal outcome; any other 404 is a server
    // error.
    if (response.status == 404) {
        if (errorCode(response.body) == "not_published")
            return SignatureFetch::notPublished();
        throw serverError(response);
    }
    if (response.status == 304)
        return SignatureFetch::unchanged();
    if (response.status == 200)
        return SignatureFetch::newSignature(decodeAnswer<SignaturePayload>(response, "SignaturePayload"));
    throw serverError(response);
}

ReportResponse HelperAPI::report(const std::string& token, const ReportBody& body) const {
    const auto response = send("POST", "/report", JsonFields::compact(body.toJson()), bearer(token));
    if (response.status != 200)
        throw serverError(response);
    return decodeAnswer<ReportResponse>(response, "ReportResponse");
}

std::optional<double> retryAfterSeconds(std::string_view value) {
    // The sign is taken off first and applied after parsing: "-3" parses as 3 and reaches
    // clampServerDelay as -3.
    std::string_view number = value;
    bool negative = false;
    if (!number.empty() && (number[0] == '+' || number[0] == '-')) {
        negative = number[0] == '-';
        number.remove_prefix(1);
    }
    // Digits with at most one decimal point and at least one digit; nothing else.
    const auto point = number.find('.');
    const auto whole = number.substr(0, point);
    const auto fraction = point == std::string_view::npos ? std::string_view() : number.substr(point + 1);
    const auto allDigits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // allDigits accepts an empty part, so "5." and ".5" pass and only a lone "." or an empty
    // number is refused; "1.2.3" fails on its fraction "2.3".
    if (whole.size() + fraction.size() == 0 || !allDigits(whole) || !allDigits(fraction))
        return std::nullopt;

    double seconds = 0;
    const auto [end, error] =
        std::from_chars(number.data(), number.data() + number.size(), seconds, std::chars_format::fixed);
    // On a range error from_chars leaves seconds unchanged, so it is set here instead: a 400-digit
    // whole part becomes maxServerDelaySeconds, and a fraction with hundreds of leading zeros
    // becomes 0.
    if (error == std::errc::result_out_of_range)
        // Too large when the whole part has a digit other than 0; else too small to matter.
        seconds = whole.find_first_not_of('0') != std::string_view::npos ? double(maxServerDelaySeconds) : 0;
    else if (error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    return clampServerDelay(negative ? -seconds : seconds);
}

} // namespace corvanelle
