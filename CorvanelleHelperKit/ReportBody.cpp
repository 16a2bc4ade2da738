/*
 * Maps the report request body to and from JSON; decode parses one object and fromJson reads its
 * members, ignoring any it does not know.
 */
#include "CorvanelleHelperKit/ReportBody.h"

#include "CorvanelleHelperKit/WireJson.h"

namespace corvanelle {

nlohmann::ordered_json ReportBody::toJson() const {
    nlohmann::ordered_json json;
    json["helperVersion"] = helperVersion;
    if (osVersion)
        json["osVersion"] = *osVersion;
    // When absent, the two installed fields go out as null while osVersion is left out; fromJson
    // reads either form as none.
    json["installedVersion"] = installedVersion ? nlohmann::ordered_json(*installedVersion) : nullptr;
    json["installedChecksum"] = installedChecksum ? nlohmann::ordered_json(*installedChecksum) : nullptr;
    json["repaired"] = repaired;
    json["errors"] = errors;
    return json;
}

ReportBody ReportBody::fromJson(const nlohmann::json& json) {
    ReportBody body;
    body.helperVersion = wire::text(json, "helperVersion");
    body.osVersion = wire::optionalText(json, "osVersion");
    body.installedVersion = wire::optionalInteger(json, "installedVersion");
    body.installedChecksum = wire::optionalText(json, "installedChecksum");
    body.repaired = wire::boolean(json, "repaired");
    // errors is required, so an empty list must still be sent, and toJson always writes it.
    body.errors = wire::texts(json, "errors");
    return body;
}

ReportBody ReportBody::decode(std::string_view bytes) {
    return fromJson(wire::parseObject(bytes));
}

} // namespace corvanelle
