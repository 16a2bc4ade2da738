#pragma once

#include "CorvanelleHelperKit/platform/HTTPTransport.h"
#include "CorvanelleHelperKit/wire/RegisterResponse.h"
#include "CorvanelleHelperKit/wire/ReportBody.h"
#include "CorvanelleHelperKit/wire/ReportResponse.h"
#include "CorvanelleHelperKit/wire/SignatureFetch.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvanelle {

// The client of the server's helper API: register, fetch the signature, report. It keeps no
// state and never retries; it follows at most five redirects, and only within the base URL's
// origin. Every failure is a HelperAPIError.
struct HelperAPI {
    // The registration request body.
    struct Body {
        std::string personToken; // the whole personal link
        std::string deviceName;  // at most 120 characters
        std::string helperVersion;
        std::string osVersion; // at most 40 characters
        std::string platform = "macos";

        // Cuts the device name and OS version to their lengths (user-perceived characters)
        // and repairs invalid UTF-8 in them.
        static Body make(std::string personLink, std::string_view deviceName, std::string helperVersion,
                         std::string_view osVersion);
        // Members in the order above.
        nlohmann::ordered_json toJson() const;
    };

    std::string baseURL; // the server's origin, as PersonLink gives it
    std::shared_ptr<HTTPTransport> transport;
    std::string userAgent; // "CorvanelleHelper/<version>"

    HelperAPI(std::string baseURL, std::shared_ptr<HTTPTransport> transport, std::string userAgent);

    // POST /register; success is 201 only.
    RegisterResponse registerDevice(const std::string& personLink, std::string_view deviceName,
                                    const std::string& helperVersion, std::string_view osVersion) const;
    // GET /signature with the cached checksum as entity tag; 200, 304 or 404 "not_published".
    SignatureFetch signature(const std::string& token, const std::optional<std::string>& knownChecksum) const;
    // POST /report; success is 200 only.
    ReportResponse report(const std::string& token, const ReportBody& body) const;

private:
    // Builds the request, sends it and follows redirects within the base URL's origin.
    HTTPResponse send(const std::string& method, std::string_view path, std::optional<Bytes> body,
                      const HTTPHeaders& extra) const;
    // One request through the transport; its failures become HelperAPIError::network.
    HTTPResponse perform(const HTTPRequest& request) const;
};

// A Retry-After value read as seconds: a whole or fractional decimal number, nothing around
// it (an HTTP date, blanks or any other text give none). Limited to a week either way.
std::optional<double> retryAfterSeconds(std::string_view value);

} // namespace corvanelle
