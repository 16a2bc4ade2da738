/*
 * Reads and writes the installer's record file. The members of the last finished install sit at
 * the top level, beside an optional "pendingInstall" object and an optional "pendingRemovals"
 * array. Each pending entry is written by pendingJson and read back by pendingOf. Reading is
 * forgiving: the record, the pending install and each removal are dropped one by one when they do
 * not decode or carry an unsafe unique id, and the other parts are still kept. save() deletes the
 * file rather than write an empty object.
 */
#include "CorvanelleCore/installer/InstallerRecordFile.h"

#include "CorvanelleCore/files/FileOps.h"
#include "CorvanelleCore/files/JsonRecordFile.h"
#include "CorvanelleCore/files/PathField.h"
#include "CorvanelleCore/format/SignatureFileName.h"
#include "CorvanelleCore/util/JsonFields.h"

#include <nlohmann/json.hpp>

namespace corvanelle {

namespace {

using nlohmann::json;

// uniqueId and signaturesDir are always written. The optional members are left out when absent,
// and shownToOthers is written only when true; pendingOf reads each such omission back as the same
// value.
json pendingJson(const PendingSignature& pending) {
    json out = json::object();
    if (pending.accountKeys)
        out["accountKeys"] = *pending.accountKeys;
    if (pending.accountsMapPath)
        PathField::write(out, "accountsMapPath", *pending.accountsMapPath);
    if (pending.indexModified)
        out["indexModified"] = *pending.indexModified;
    PathField::write(out, "signaturesDir", pending.signaturesDir);
    if (pending.shownToOthers)
        out["shownToOthers"] = true;
    out["uniqueId"] = pending.uniqueId;
    return out;
}

// None for anything that is not a pending signature whose id names a file in its folder.
std::optional<PendingSignature> pendingOf(const json& in) noexcept {
    try {
        if (!in.is_object())
            return std::nullopt;
        PendingSignature read;
        read.uniqueId = JsonFields::text(in, "uniqueId");
        read.signaturesDir = PathField::read(in, "signaturesDir");
        read.accountKeys = JsonFields::optionalTexts(in, "accountKeys");
        read.accountsMapPath = PathField::readOptional(in, "accountsMapPath");
        read.indexModified = JsonFields::optionalInteger(in, "indexModified");
        // A missing key reads as false, which matches pendingJson leaving out a false flag.
        read.shownToOthers = in.contains("shownToOthers") && JsonFields::boolean(in, "shownToOthers");
        // The id check runs after every field has decoded. A required field that is missing or
        // mistyped throws instead, and the catch below turns that into none.
        if (!isSafeUniqueId(read.uniqueId))
            return std::nullopt;
        return read;
    } catch (...) {
        return std::nullopt;
    }
}

} // namespace

// indexModified and shownToOthers have no place in a record, so asRecord() drops them, and of()
// sets them back to none and false. A round trip through a record therefore loses both.
InstalledSignature PendingSignature::asRecord() const {
    InstalledSignature record;
    record.uniqueId = uniqueId;
    record.signaturesDir = signaturesDir;
    record.accountKeys = accountKeys;
    record.accountsMapPath = accountsMapPath;
    return record;
}

PendingSignature PendingSignature::of(const InstalledSignature& record) {
    return {record.uniqueId,        record.signaturesDir, record.accountKeys,
            record.accountsMapPath, std::nullopt,         false};
}

Bytes InstallerRecordFile::encoded() const {
    // The pending keys are added to the record's own object. With no record the output holds only
    // the pending parts.
    json out = record ? json(*record) : json::object();
    if (pendingInstall)
        out["pendingInstall"] = pendingJson(*pendingInstall);
    if (!pendingRemovals.empty()) {
        json removals = json::array();
        for (const PendingSignature& removal : pendingRemovals)
            removals.push_back(pendingJson(removal));
        out["pendingRemovals"] = std::move(removals);
    }
    // Indented by two spaces. nlohmann::json keeps object keys in sorted order.
    return out.dump(2);
}

InstallerRecordFile InstallerRecordFile::read(const std::filesystem::path& file) noexcept {
    InstallerRecordFile read;
    try {
        const auto bytes = JsonRecordFile::read(file);
        if (!bytes)
            return read;
        const json in = JsonFields::parseObject(*bytes);
        try {
            // A record that fails to decode leaves record absent but does not stop the pending
            // parts from being read.
            InstalledSignature record = in.get<InstalledSignature>();
            if (isSafeUniqueId(record.uniqueId))
                read.record = std::move(record);
        } catch (...) {
            // no finished install recorded
        }
        if (const auto it = in.find("pendingInstall"); it != in.end())
            read.pendingInstall = pendingOf(*it);
        // A "pendingRemovals" value that is not an array is ignored. Otherwise each element is
        // kept or skipped on its own.
        if (const auto it = in.find("pendingRemovals"); it != in.end() && it->is_array())
            for (const json& removal : *it)
                if (auto pending = pendingOf(removal))
                    read.pendingRemovals.push_back(*std::move(pending));
    } catch (...) {
        // unreadable: nothing recorded
    }
    return read;
}

void InstallerRecordFile::save(const std::filesystem::path& file) const {
    // When nothing is recorded, the file is removed instead of written, so an empty record file
    // and a missing one read the same.
    if (empty()) {
        FileOps::removeQuietly(file);
        return;
    }
    JsonRecordFile::save(encoded(), file);
}

} // namespace corvanelle
