/*
 * Gives the installed-signature record its file locations inside the signatures folder and its
 * JSON form, and leaves encoding, saving and loading to JsonRecordFile. to_json writes every
 * member, and the two optional ones only when they are present. from_json checks each member
 * strictly through JsonFields and throws a JSON exception naming the first bad one.
 */
#include "CorvanelleCore/InstalledSignature.h"

#include "CorvanelleCore/Iso8601.h"
#include "CorvanelleCore/JsonFields.h"
#include "CorvanelleCore/JsonRecordFile.h"
#include "CorvanelleCore/SpikeError.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

using nlohmann::json;
using namespace JsonFields;

std::filesystem::path InstalledSignature::fileURL() const {
    // The unique id is used as given: an id of "A" names <signaturesDir>/A.mailsignature.
    return std::filesystem::path(signaturesDir) / (uniqueId + ".mailsignature");
}

std::filesystem::path InstalledSignature::indexURL() const {
    return std::filesystem::path(signaturesDir) / "AllSignatures.plist";
}

void to_json(json& out, const InstalledSignature& record) {
    // nlohmann's objects are ordered maps, so the keys come out sorted.
    out = json::object();
    if (record.accountKeys)
        out["accountKeys"] = *record.accountKeys;
    if (record.accountsMapPath)
        out["accountsMapPath"] = *record.accountsMapPath;
    out["checksum"] = record.checksum;
    out["fileSHA256"] = record.fileSHA256;
    // The date goes out as ISO 8601 text, which requiredDate reads back.
    out["installedAt"] = formatIso8601(record.installedAt);
    out["name"] = record.name;
    out["signaturesDir"] = record.signaturesDir;
    out["store"] = record.store;
    out["uniqueId"] = record.uniqueId;
    out["version"] = record.version;
}

void from_json(const json& in, InstalledSignature& record) {
    if (!in.is_object())
        invalid(in, "an installed-signature record must be a JSON object");
    // Reading into a local and moving it in at the end leaves `record` untouched when any member
    // throws.
    InstalledSignature read;
    read.uniqueId = requiredText(in, "uniqueId");
    read.name = requiredText(in, "name");
    read.store = required(in, "store").get<StoreKind>();
    read.signaturesDir = requiredText(in, "signaturesDir");
    read.fileSHA256 = requiredText(in, "fileSHA256");
    read.checksum = requiredText(in, "checksum");
    // version must fit a signed 64-bit integer, so a fractional number or a value above INT64_MAX
    // is rejected.
    read.version = requiredInt64(in, "version");
    read.installedAt = requiredDate(in, "installedAt");
    // A missing or null accountKeys stays none, while an empty list gives a present but empty
    // vector.
    if (const json* keys = optionalValue(in, "accountKeys")) {
        if (!keys->is_array())
            invalid(*keys, "key \"accountKeys\" must be a list of strings");
        std::vector<std::string> texts;
        for (const json& key : *keys) {
            if (!key.is_string())
                invalid(key, "key \"accountKeys\" must be a list of strings");
            texts.push_back(key.get<std::string>());
        }
        read.accountKeys = std::move(texts);
    }
    // accountsMapPath follows the same rule: missing or null means none, and any other value that
    // is not a string throws.
    if (const json* path = optionalValue(in, "accountsMapPath")) {
        if (!path->is_string())
            invalid(*path, "key \"accountsMapPath\" must be a string");
        read.accountsMapPath = path->get<std::string>();
    }
    record = std::move(read);
}

Bytes InstalledSignature::encoded() const {
    return JsonRecordFile::encode(*this);
}

InstalledSignature InstalledSignature::decoded(std::string_view bytes) {
    return JsonRecordFile::decode<InstalledSignature>(bytes);
}

void InstalledSignature::save(const std::filesystem::path& file) const {
    JsonRecordFile::save(encoded(), file);
}

std::optional<InstalledSignature> InstalledSignature::load(const std::filesystem::path& file) {
    return JsonRecordFile::load<InstalledSignature>(file, "installed-signature record");
}

} // namespace corvanelle
