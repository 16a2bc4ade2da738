/*
 * Turns the install record into JSON and back, and derives the signature file and index paths from
 * its folder. to_json writes each member under a fixed key. from_json reads every member strictly
 * through JsonFields into a temporary record and assigns it only when all of them succeed.
 * encoded, decoded, save and load pass the record through JsonRecordFile, which uses these two
 * functions.
 */
#include "CorvanelleCore/testsig/SpikeState.h"

#include "CorvanelleCore/files/JsonRecordFile.h"
#include "CorvanelleCore/files/PathField.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/util/Iso8601.h"
#include "CorvanelleCore/util/JsonFields.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

using nlohmann::json;

std::filesystem::path SpikeState::fileURL() const {
    const auto name = signatureFileName(uniqueId);
    if (!name)
        throw SpikeError::io("unique id \"" + uniqueId + "\" cannot name a signature file");
    return std::filesystem::path(signaturesDir) / *name;
}

std::filesystem::path SpikeState::indexURL() const {
    // The index name is fixed, so every state for one folder points at the same index.
    return std::filesystem::path(signaturesDir) / "AllSignatures.plist";
}

void to_json(json& out, const SpikeState& state) {
    // nlohmann's objects are ordered maps, so the keys come out sorted.
    out = json::object();
    // An unset account field is left out rather than written as null; on reading, optionalText
    // gives none for it either way.
    if (state.accountKey)
        out["accountKey"] = *state.accountKey;
    if (state.accountsMapPath)
        PathField::write(out, "accountsMapPath", *state.accountsMapPath);
    out["fileSHA256"] = state.fileSHA256;
    // Formatting floors to whole seconds, so a decoded record compares equal only when installedAt
    // was already a whole second.
    out["installedAt"] = formatIso8601(state.installedAt);
    out["locked"] = state.locked;
    out["name"] = state.name;
    out["othersEntriesCount"] = state.othersEntriesCount;
    out["othersEntriesDigest"] = state.othersEntriesDigest;
    out["othersFiles"] = state.othersFiles;
    PathField::write(out, "signaturesDir", state.signaturesDir);
    out["store"] = state.store;
    out["uniqueId"] = state.uniqueId;
}

namespace {

// Every value must be a string: {"x": "d1", "y": 3} throws on "y", with the error naming the
// member key rather than the entry.
std::map<std::string, std::string> textMap(const json& in, const char* key) {
    std::map<std::string, std::string> result;
    for (const auto& [name, digest] : JsonFields::object(in, key).items()) {
        if (!digest.is_string())
            JsonFields::invalid(key, "is not an object of strings");
        // JSON object keys are unique after parsing, so emplace never meets a duplicate here.
        result.emplace(name, digest.get<std::string>());
    }
    return result;
}

} // namespace

void from_json(const json& in, SpikeState& state) {
    // Reading into a fresh record means a throw partway through leaves the caller's state
    // untouched.
    SpikeState read;
    // The id is read and checked before anything else, so an unusable id is reported even when
    // other members are also wrong.
    read.uniqueId = JsonFields::text(in, "uniqueId");
    // The id becomes a file name that removal deletes: it must stay inside the folder.
    if (!isSafeUniqueId(read.uniqueId))
        JsonFields::invalid("uniqueId", "is not usable as a file name");
    read.name = JsonFields::text(in, "name");
    read.store = storeKindMember(in, "store");
    read.signaturesDir = PathField::read(in, "signaturesDir");
    read.fileSHA256 = JsonFields::text(in, "fileSHA256");
    read.installedAt = JsonFields::date(in, "installedAt");
    read.locked = JsonFields::boolean(in, "locked");
    read.accountKey = JsonFields::optionalText(in, "accountKey");
    read.accountsMapPath = PathField::readOptional(in, "accountsMapPath");
    read.othersFiles = textMap(in, "othersFiles");
    read.othersEntriesDigest = JsonFields::text(in, "othersEntriesDigest");
    read.othersEntriesCount = JsonFields::integer(in, "othersEntriesCount");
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
    // The label is passed in so errors can say which kind of record failed to load.
    return JsonRecordFile::load<SpikeState>(file, "test-signature state");
}

} // namespace corvanelle
