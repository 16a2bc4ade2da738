/*
 * Gives the installed-signature record its paths and its JSON form. to_json and from_json map each
 * field to a key of its own name, with paths going through PathField and the date through ISO 8601
 * text. encoded, decoded, save and load pass the record, or its bytes, to JsonRecordFile.
 */
#include "CorvanelleCore/installer/InstalledSignature.h"

#include "CorvanelleCore/files/JsonRecordFile.h"
#include "CorvanelleCore/files/PathField.h"
#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/util/Iso8601.h"
#include "CorvanelleCore/util/JsonFields.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

using nlohmann::json;

std::filesystem::path InstalledSignature::fileURL() const {
    return std::filesystem::path(signaturesDir) / (uniqueId + ".mailsignature");
}

std::filesystem::path InstalledSignature::indexURL() const {
    return std::filesystem::path(signaturesDir) / "AllSignatures.plist";
}

void to_json(json& out, const InstalledSignature& record) {
    // nlohmann's objects are ordered maps, so the keys come out sorted.
    out = json::object();
    // The account fields are written only when present, so a record without an assignment has
    // neither key.
    if (record.accountKeys)
        out["accountKeys"] = *record.accountKeys;
    if (record.accountsMapPath)
        PathField::write(out, "accountsMapPath", *record.accountsMapPath);
    out["checksum"] = record.checksum;
    out["fileSHA256"] = record.fileSHA256;
    // Stored as ISO 8601 text.
    out["installedAt"] = formatIso8601(record.installedAt);
    out["name"] = record.name;
    PathField::write(out, "signaturesDir", record.signaturesDir);
    out["store"] = record.store;
    out["uniqueId"] = record.uniqueId;
    out["version"] = record.version;
}

void from_json(const json& in, InstalledSignature& record) {
    // Fields are read into a fresh record and moved in at the end, so a throw from any field
    // leaves the target record as it was.
    InstalledSignature read;
    read.uniqueId = JsonFields::text(in, "uniqueId");
    read.name = JsonFields::text(in, "name");
    read.store = storeKindMember(in, "store");
    read.signaturesDir = PathField::read(in, "signaturesDir");
    read.fileSHA256 = JsonFields::text(in, "fileSHA256");
    read.checksum = JsonFields::text(in, "checksum");
    read.version = JsonFields::integer(in, "version");
    read.installedAt = JsonFields::date(in, "installedAt");
    // The two account fields are the ones outside the eight required keys.
    read.accountKeys = JsonFields::optionalTexts(in, "accountKeys");
    read.accountsMapPath = PathField::readOptional(in, "accountsMapPath");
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
    // The text names the record in JsonRecordFile's messages.
    return JsonRecordFile::load<InstalledSignature>(file, "installed-signature record");
}

} // namespace corvanelle
