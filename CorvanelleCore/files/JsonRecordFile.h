#pragma once

#include "CorvanelleCore/files/SpikeError.h"
#include "CorvanelleCore/util/Bytes.h"
#include "CorvanelleCore/util/JsonFields.h"

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// Our own small JSON record files ("installed.json", the test tool's "state.json").
namespace corvanelle::JsonRecordFile {

// A pretty-printed JSON object; nlohmann's objects keep their keys sorted.
template <class Record> Bytes encode(const Record& record) {
    return nlohmann::json(record).dump(2);
}

// Reads the record with its from_json, strictly. Throws JsonFormatError naming what is wrong.
template <class Record> Record decode(std::string_view bytes) {
    Record record;
    from_json(JsonFields::parseObject(bytes), record);
    return record;
}

// Creates the parent folders and writes the file atomically with the default permissions.
// Throws what the file system reports.
void save(const Bytes& bytes, const std::filesystem::path& file);

// The bytes; none when no file is there. PlatformError when it cannot be read.
std::optional<Bytes> read(const std::filesystem::path& file);

// The record in the file; none when no file is there. A file that does not decode throws
// SpikeError::io naming the file and `what` it should have held.
template <class Record> std::optional<Record> load(const std::filesystem::path& file, std::string_view what) {
    const auto bytes = read(file);
    if (!bytes)
        return std::nullopt;
    try {
        return decode<Record>(*bytes);
    } catch (const JsonFormatError& e) {
        throw SpikeError::io(file.string() + " is not a valid " + std::string(what) + ": " + e.what());
    }
}

} // namespace corvanelle::JsonRecordFile
