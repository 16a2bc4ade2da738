/*
 * Gives the test-signature state its file locations and a strict JSON form, and leaves encoding,
 * saving and loading to JsonRecordFile. Unlike the other members, uniqueId is checked with
 * isSafeUniqueId when read. It is also turned into a file name through signatureFileName when a
 * path is asked for, so a state read from disk cannot point removal outside its folder.
 */
#include "CorvanelleCore/SpikeState.h"

#include "CorvanelleCore/Iso8601.h"
#include "CorvanelleCore/JsonFields.h"
#include "CorvanelleCore/JsonRecordFile.h"
#include "CorvanelleCore/SignatureFileName.h"
#include "CorvanelleCore/SpikeError.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

using nlohmann::json;
using namespace JsonFields;

std::filesystem::path SpikeState::fileURL() const {
    const auto name = signatureFileName(uniqueId);
    // An id that signatureFileName cannot turn into a name throws instead of yielding a path.
    if (!name)
        throw SpikeError::io("unique id \"" + uniqueId + "\" cannot name a signature file");
    return std::filesystem::path(signaturesDir) / *name;
}

std::filesystem::path SpikeState::indexURL() const {
    return std::filesystem::path(signaturesDir) / "AllSignatures.plist";
}

void to_json(json& out, const SpikeState& state) {
    // nlohmann's objects are ordered maps, so the keys come out sorted.
    out = json::object();
    // Absent optional members are left out of the object, and optionalText reads them back as
    // none.
    if (state.accountKey)
        out["accountKey"] = *state.accountKey;
    if (state.accountsMapPath)
        out["accountsMapPath"] = *state.accountsMapPath;
    out["fileSHA256"] = state.fileSHA256;
    out["installedAt"] = formatIso8601(state.installedAt);
    out["locked"] = state.locked;
    out["name"] = state.name;
    out["othersEntriesCount"] = state.othersEntriesCount;
    out["othersEntriesDigest"] = state.othersEntriesDigest;
    out["othersFiles"] = state.othersFiles;
    out["signaturesDir"] = state.signaturesDir;
    out["store"] = state.store;
    out["uniqueId"] = state.uniqueId;
}

namespace {

// Missing and JSON null both give none, and any other value that is not a string throws.
std::optional<std::string> optionalText(const json& in, const char* key) {
    const json* value = optionalValue(in, key);
    if (value == nullptr)
        return std::nullopt;
    if (!value->is_string())
        invalid(*value, std::string("key \"") + key + "\" must be a string");
    return value->get<std::string>();
}

// The member is required, but an empty object is accepted and gives an empty map. Every value must
// be a string, and names are taken as they come.
std::map<std::string, std::string> textMap(const json& in, const char* key) {
    const json& value = required(in, key);
    if (!value.is_object())
        invalid(value, std::string("key \"") + key + "\" must be an object of strings");
    std::map<std::string, std::string> result;
    for (const auto& [name, digest] : value.items()) {
        if (!digest.is_string())
            invalid(digest, std::string("key \"") + key + "\" must be an object of strings");
        result.emplace(name, digest.get<std::string>());
    }
    return result;
}

} // namespace

void from_json(const json& in, SpikeState& state) {
    if (!in.is_object())
        invalid(in, "a test-signature state must be a JSON object");
    // The state is filled locally and moved in last, so `state` is unchanged when a member throws.
    SpikeState read;
    read.uniqueId = requiredText(in, "uniqueId");
    // The id becomes a file name that removal deletes: it must stay inside the folder.
    if (!isSafeUniqueId(read.uniqueId))
        invalid(required(in, "uniqueId"), "key \"uniqueId\" must be usable as a file name");
    read.name = requiredText(in, "name");
    // StoreKind comes from its own JSON conversion, whose exceptions pass through here unchanged.
    read.store = required(in, "store").get<StoreKind>();
    read.signaturesDir = requiredText(in, "signaturesDir");
    read.fileSHA256 = requiredText(in, "fileSHA256");
    read.installedAt = requiredDate(in, "installedAt");
    // locked must be a JSON true or false, so 0 or "true" is refused.
    read.locked = requiredBool(in, "locked");
    read.accountKey = optionalText(in, "accountKey");
    read.accountsMapPath = optionalText(in, "accountsMapPath");
    read.othersFiles = textMap(in, "othersFiles");
    read.othersEntriesDigest = requiredText(in, "othersEntriesDigest");
    // A count stored as a fraction or above INT64_MAX is refused by requiredInt64.
    read.othersEntriesCount = requiredInt64(in, "othersEntriesCount");
    state = std::move(read);
}

Bytes SpikeState::encoded() const {
    return JsonRecordFile::encode(*this);
}

SpikeState SpikeState::decoded(std::string_view bytes) {
    return JsonRecordFile::decode<SpikeState>(bytes);
}

void SpikeState::save(const std::filesystem::path& file) const {
    JsonRecordFile::save(encoded(), file);
}

std::optional<SpikeState> SpikeState::load(const std::filesystem::path& file) {
    return JsonRecordFile::load<SpikeState>(file, "test-signature state");
}

} // namespace corvanelle
