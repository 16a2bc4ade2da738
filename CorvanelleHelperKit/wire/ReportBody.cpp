/*
 * Turns a sync report into JSON and back. toJson leaves osVersion out when absent but writes
 * installedVersion and installedChecksum as null, and fromJson accepts either form for all three.
 */
#include "CorvanelleHelperKit/wire/ReportBody.h"

#include "CorvanelleCore/util/JsonFields.h"

namespace corvanelle {

nlohmann::ordered_json ReportBody::toJson() const {
    nlohmann::ordered_json json;
    json["helperVersion"] = helperVersion;
    if (osVersion)
        json["osVersion"] = *osVersion;
    // An empty optional becomes an explicit JSON null through nullptr, not a missing key.
    json["installedVersion"] = installedVersion ? nlohmann::ordered_json(*installedVersion) : nullptr;
    json["installedChecksum"] = installedChecksum ? nlohmann::ordered_json(*installedChecksum) : nullptr;
    json["repaired"] = repaired;
    // The errors list is written as a JSON array of strings, in the vector's order; an empty
    // vector gives an empty array.
    json["errors"] = errors;
    return json;
}

ReportBody ReportBody::fromJson(const nlohmann::json& json) {
    ReportBody body;
    body.helperVersion = JsonFields::text(json, "helperVersion");
    body.osVersion = JsonFields::optionalText(json, "osVersion");
    body.installedVersion = JsonFields::optionalInteger(json, "installedVersion");
    body.installedChecksum = JsonFields::optionalText(json, "installedChecksum");
    body.repaired = JsonFields::boolean(json, "repaired");
    body.errors = JsonFields::texts(json, "errors");
    return body;
}

ReportBody ReportBody::decode(std::string_view bytes) {
    return fromJson(JsonFields::parseObject(bytes));
}

} // namespace corvanelle
