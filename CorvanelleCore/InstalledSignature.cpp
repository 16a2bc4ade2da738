#include "CorvanelleCore/InstalledSignature.h"

#include "CorvanelleCore/DefaultFileMode.h"
#include "CorvanelleCore/FileOps.h"
#include "CorvanelleCore/Iso8601.h"
#include "CorvanelleCore/SpikeError.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

namespace {

using nlohmann::json;

[[noreturn]] void invalid(const json& where, const std::string& text) {
    throw json::other_error::create(501, text, &where);
}

const json& required(const json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end())
        invalid(object, std::string("key \"") + key + "\" is missing");
    return *it;
}

std::string requiredText(const json& object, const char* key) {
    const json& value = required(object, key);
    if (!value.is_string())
        invalid(value, std::string("key \"") + key + "\" must be a string");
    return value.get<std::string>();
}

// A key that may be missing or null.
const json* optionalValue(const json& object, const char* key) {
    const auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

std::filesystem::path InstalledSignature::fileURL() const {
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
    InstalledSignature read;
    read.uniqueId = requiredText(in, "uniqueId");
    read.name = requiredText(in, "name");
    read.store = required(in, "store").get<StoreKind>();
    read.signaturesDir = requiredText(in, "signaturesDir");
    read.fileSHA256 = requiredText(in, "fileSHA256");
    read.checksum = requiredText(in, "checksum");
    const json& version = required(in, "version");
    if (!version.is_number_integer() ||
        (version.is_number_unsigned() && version.get<std::uint64_t>() > INT64_MAX))
        invalid(version, "key \"version\" must be a 64-bit integer");
    read.version = version.get<std::int64_t>();
    const auto installedAt = parseIso8601(requiredText(in, "installedAt"));
    if (!installedAt)
        invalid(required(in, "installedAt"), "key \"installedAt\" must be an ISO 8601 date-time");
    read.installedAt = *installedAt;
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
    if (const json* path = optionalValue(in, "accountsMapPath")) {
        if (!path->is_string())
            invalid(*path, "key \"accountsMapPath\" must be a string");
        read.accountsMapPath = path->get<std::string>();
    }
    record = std::move(read);
}

Bytes InstalledSignature::encoded() const {
    return json(*this).dump(2);
}

InstalledSignature InstalledSignature::decoded(std::string_view bytes) {
    return json::parse(bytes).get<InstalledSignature>();
}

void InstalledSignature::save(const std::filesystem::path& file) const {
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());
    FileOps::atomicWriteUncoordinated(encoded(), file, defaultNewFileMode());
}

std::optional<InstalledSignature> InstalledSignature::load(const std::filesystem::path& file) {
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored))
        return std::nullopt;
    const Bytes bytes = FileOps::readFile(file);
    try {
        return decoded(bytes);
    } catch (const json::exception& e) {
        throw SpikeError::io(file.string() + " is not a valid installed-signature record: " + e.what());
    }
}

} // namespace corvanelle
