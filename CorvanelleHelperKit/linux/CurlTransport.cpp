/*
 * Sends one HTTP request through a fresh libcurl easy handle and gathers the answer. send sets the
 * limits and callbacks. While curl_easy_perform runs, onBody and onHeader fill one Reception
 * through the handle's data pointers, and each refuses data past its byte limit by returning 0.
 * Afterwards send turns a size overflow into HelperAPIError and any other failure into
 * TransportError. Global libcurl setup runs once per process, on the first construction.
 */
#include "CorvanelleHelperKit/linux/CurlTransport.h"

#include "CorvanelleHelperKit/client/HelperAPIError.h"

#include <algorithm>
#include <curl/curl.h>
#include <memory>
#include <mutex>

namespace corvanelle {

namespace {

// Shared by both callbacks for one transfer: the answer so far, its two byte limits, the running
// header count, and whether a limit stopped the transfer.
struct Reception {
    HTTPResponse response;
    std::size_t maxBody = 0;
    std::size_t maxHeader = 0;
    std::size_t headerBytes = 0;
    bool tooLarge = false;
};

std::size_t onBody(char* data, std::size_t size, std::size_t count, void* context) {
    auto& reception = *static_cast<Reception*>(context);
    const std::size_t bytes = size * count;
    if (bytes > reception.maxBody - reception.response.body.size()) {
        reception.tooLarge = true;
        return 0; // makes libcurl stop with a write error
    }
    reception.response.body.append(data, bytes);
    return bytes;
}

std::string_view trimmed(std::string_view text) {
    const auto begin = text.find_first_not_of(" \t\r\n");
    if (begin == std::string_view::npos)
        return {};
    return text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
}

std::size_t onHeader(char* data, std::size_t size, std::size_t count, void* context) {
    auto& reception = *static_cast<Reception*>(context);
    const std::size_t bytes = size * count;
    // The count covers every header line, status lines and blank lines included, across interim
    // answers too.
    reception.headerBytes += bytes;
    if (reception.headerBytes > reception.maxHeader) {
        reception.tooLarge = true;
        return 0;
    }
    const std::string_view line(data, bytes);
    if (line.starts_with("HTTP/")) {
        reception.response.headers = {}; // a new answer (after an interim 1xx) starts over
        return bytes;
    }
    // Lines without a colon, such as the blank line that ends the block, add nothing. Trimming
    // removes the CRLF and the spaces around the name and the value.
    const auto colon = line.find(':');
    if (colon != std::string_view::npos)
        reception.response.headers.add(std::string(trimmed(line.substr(0, colon))),
                                       std::string(trimmed(line.substr(colon + 1))));
    return bytes;
}

void initialiseOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};

} // namespace

CurlTransport::CurlTransport() : CurlTransport(Options{}) {}

CurlTransport::CurlTransport(Options options) : options_(options) {
    initialiseOnce();
}

HTTPResponse CurlTransport::send(const HTTPRequest& request) {
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        throw TransportError("could not start a network request");
    CURL* e = easy.get();

    // Both time-outs are seconds durations, so the shorter wins, raised to at least 1. A 10 s
    // request under the default 30 s gives 10: the connect may then take 10000 ms, and a transfer
    // slower than 1 byte per second for 10 s is aborted.
    const long idleSeconds = std::max<long>(1, long(std::min(request.timeout, options_.idleTimeout).count()));
    const long deadlineMs = std::max<long>(1, long(options_.deadline.count()));
    Reception reception;
    reception.maxBody = options_.maxBodyBytes;
    // With the default 8 MiB, headers get 1 MiB; a 64 KiB body limit would give 8 KiB, so 16 KiB
    // applies.
    reception.maxHeader = std::max<std::size_t>(options_.maxBodyBytes / 8, 16 * 1024);
    char errorText[CURL_ERROR_SIZE] = {};

    curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "http,https");
    // The client follows redirects itself, only within its origin: the token must not travel.
    curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(e, CURLOPT_VERBOSE, 0L); // its log would show the Authorization header
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L); // safe off the main thread
    curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, deadlineMs);
    curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS, std::min(idleSeconds * 1000, deadlineMs));
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(e, CURLOPT_LOW_SPEED_TIME, idleSeconds);
    curl_easy_setopt(e, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(options_.maxBodyBytes));
    curl_easy_setopt(e, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, onBody);
    curl_easy_setopt(e, CURLOPT_WRITEDATA, &reception);
    curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(e, CURLOPT_HEADERDATA, &reception);

    // Any other method, or a GET carrying a body, is sent as a custom request with the body as its
    // fields. libcurl does not copy POSTFIELDS, so the body must stay alive until perform returns.
    if (request.method == "GET" && !request.body) {
        curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
    } else {
        curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        if (request.body) {
            curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.body->size()));
            curl_easy_setopt(e, CURLOPT_POSTFIELDS, request.body->data());
        }
    }

    curl_slist* raw = nullptr;
    std::unique_ptr<curl_slist, SlistDeleter> headers;
    // curl_slist_append returns the new head, or null on failure. Releasing before resetting keeps
    // the unique_ptr from freeing a list it is handed back. On failure, the list built so far
    // stays owned and is freed.
    const auto append = [&](const std::string& line) {
        curl_slist* next = curl_slist_append(raw, line.c_str());
        if (!next)
            throw TransportError("could not build the request headers");
        raw = next;
        headers.release();
        headers.reset(raw);
    };
    for (const auto& [name, value] : request.headers.fields())
        append(value.empty() ? name + ";" : name + ": " + value);
    append("Expect:"); // no 100-continue round trip
    if (request.body && !request.headers.get("Content-Type"))
        append("Content-Type:"); // not libcurl's form encoding
    curl_easy_setopt(e, CURLOPT_HTTPHEADER, raw);

    const CURLcode result = curl_easy_perform(e);
    // A callback's refusal ends the transfer with a write error. This check comes first so that
    // the error is reported as an oversized answer, not as a transport failure.
    if (reception.tooLarge || result == CURLE_FILESIZE_EXCEEDED)
        throw HelperAPIError::invalidResponse("the answer is larger than " +
                                              std::to_string(options_.maxBodyBytes) + " bytes");
    if (result != CURLE_OK)
        throw TransportError(errorText[0] ? errorText : curl_easy_strerror(result));
    long status = 0;
    curl_easy_getinfo(e, CURLINFO_RESPONSE_CODE, &status);
    reception.response.status = int(status);
    return std::move(reception.response);
}

} // namespace corvanelle
