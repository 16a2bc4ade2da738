/*
 * Reads and writes the engine's state file. encoded turns each present field into a JSON member
 * and leaves absent optionals out. decode reads those members back strictly and limits values the
 * server once chose, measured against `now`. load wraps decode so that any failure yields the
 * default state. save writes the encoded bytes atomically with mode 0600, narrowing the mode
 * before and after the write.
 */
#include "CorvanelleHelperKit/engine/HelperState.h"

#include "CorvanelleCore/files/FileChanges.h"
#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/util/Iso8601.h"
#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/link/Uri.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace corvanelle {

namespace {

using Json = nlohmann::json;

// Owner read and write only, since the file holds the server URL, the device id and personal
// details.
constexpr mode_t stateFileMode = 0600;

// Sets the mode of a file that is there, never following a symbolic link; failures ignored.
void narrowMode(const std::filesystem::path& file) {
    // AT_SYMLINK_NOFOLLOW keeps a link at this path from passing the mode on to its target. The
    // result is discarded because on a first save the file is not there yet.
    [[maybe_unused]] const int failed =
        ::fchmodat(AT_FDCWD, file.c_str(), stateFileMode, AT_SYMLINK_NOFOLLOW);
}

// An absent optional writes no key at all, not a null.
void putText(Json& json, const char* key, const std::optional<std::string>& value) {
    if (value)
        json[key] = *value;
}

void putDate(Json& json, const char* key, const std::optional<TimePoint>& value) {
    if (value)
        json[key] = formatIso8601(*value);
}

} // namespace

Bytes HelperState::encoded() const {
    Json json = Json::object(); // keys sorted, as nlohmann keeps them
    putText(json, "baseURL", baseURL);
    putText(json, "deviceId", deviceId);
    putText(json, "personName", personName);
    putText(json, "personEmail", personEmail);
    putText(json, "mailAccountEmail", mailAccountEmail);
    putText(json, "orgName", orgName);
    // Always written, even at its default, because decode reads it with the required integer
    // reader rather than an optional one.
    json["pollIntervalSeconds"] = pollIntervalSeconds;
    if (signature)
        json["signature"] = Json(signature->toJson());
    json["notPublished"] = notPublished;
    putDate(json, "lastFetchAt", lastFetchAt);
    putDate(json, "nextFetchAt", nextFetchAt);
    json["fetchFailures"] = fetchFailures;
    putDate(json, "lastReportAt", lastReportAt);
    if (lastReportedErrors)
        json["lastReportedErrors"] = *lastReportedErrors;
    putText(json, "lastReportedChecksum", lastReportedChecksum);
    putDate(json, "lastRepairAt", lastRepairAt);
    json["networkFailedSinceReport"] = networkFailedSinceReport;
    json["needsReconnect"] = needsReconnect;
    // Indented by two spaces; invalid UTF-8 in any text is replaced rather than making dump throw.
    return json.dump(2, ' ', false, Json::error_handler_t::replace);
}

HelperState HelperState::decode(std::string_view bytes, TimePoint now) {
    const Json json = JsonFields::parseObject(bytes);
    HelperState state;
    state.baseURL = JsonFields::optionalText(json, "baseURL");
    // A baseURL that does not parse fails the whole decode, so load falls back to the default
    // state.
    if (state.baseURL && !Uri::parse(*state.baseURL))
        JsonFields::invalid("baseURL", "is not a URL");
    state.deviceId = JsonFields::optionalText(json, "deviceId");
    state.personName = JsonFields::optionalText(json, "personName");
    state.personEmail = JsonFields::optionalText(json, "personEmail");
    state.mailAccountEmail = JsonFields::optionalText(json, "mailAccountEmail");
    state.orgName = JsonFields::optionalText(json, "orgName");
    // The stored interval is limited as a server value would be, so an edited file cannot keep an
    // out-of-range poll interval.
    state.pollIntervalSeconds = clampServerInterval(JsonFields::integer(json, "pollIntervalSeconds"));
    if (const Json* signature = JsonFields::optionalObject(json, "signature"))
        state.signature = SignaturePayload::fromJson(*signature);
    state.notPublished = JsonFields::boolean(json, "notPublished");
    state.lastFetchAt = JsonFields::optionalDate(json, "lastFetchAt");
    state.nextFetchAt = JsonFields::optionalDate(json, "nextFetchAt");
    // A far-future time (an edited file, a clock that was wrong) must not stop fetching.
    if (state.nextFetchAt)
        state.nextFetchAt = std::min(*state.nextFetchAt, addSeconds(now, double(maxServerDelaySeconds)));
    // Read as stored. Backoff::delaySeconds bounds its exponent, so even a very large count still
    // gives a finite delay.
    state.fetchFailures = JsonFields::integer(json, "fetchFailures");
    state.lastReportAt = JsonFields::optionalDate(json, "lastReportAt");
    state.lastReportedErrors = JsonFields::optionalTexts(json, "lastReportedErrors");
    state.lastReportedChecksum = JsonFields::optionalText(json, "lastReportedChecksum");
    state.lastRepairAt = JsonFields::optionalDate(json, "lastRepairAt");
    state.networkFailedSinceReport = JsonFields::boolean(json, "networkFailedSinceReport");
    state.needsReconnect = JsonFields::boolean(json, "needsReconnect");
    return state;
}

HelperState HelperState::load(const std::filesystem::path& file, TimePoint now) {
    try {
        // Any exception, from reading or from decoding, ends up in the catch below.
        return decode(FileOps::readFile(file), now);
    } catch (...) {
        // The default state has no base URL, so the engine treats an unreadable file as never
        // connected.
        return HelperState();
    }
}

void HelperState::save(const std::filesystem::path& file) const {
    // A bare file name has no parent, so no folder is created for it.
    if (file.has_parent_path())
        FileChanges::createFolders(file.parent_path());
    const Bytes bytes = encoded();
    // The atomic write keeps an existing file's mode for its temporary file; narrowing the old
    // file first means the new content is never readable by others, not even for a moment.
    narrowMode(file);
    // When this write throws, the failure reaches the caller and the second narrowMode does not
    // run.
    FileOps::atomicWriteUncoordinated(bytes, file, stateFileMode);
    narrowMode(file); // failing here leaves a saved file all the same
}

} // namespace corvanelle
