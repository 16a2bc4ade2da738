/*
 * Maps the report reply to and from JSON; decode parses one object and fromJson reads it, and
 * toJson writes current only when it is set.
 */
#include "CorvanelleHelperKit/ReportResponse.h"

#include "CorvanelleHelperKit/WireJson.h"

namespace corvanelle {

nlohmann::ordered_json ReportResponse::toJson() const {
    nlohmann::ordered_json json;
    json["ok"] = ok;
    json["upToDate"] = upToDate;
    if (current)
        json["current"] = {{"version", current->version}, {"checksum", current->checksum}};
    return json;
}

ReportResponse ReportResponse::fromJson(const nlohmann::json& json) {
    ReportResponse response;
    response.ok = wire::boolean(json, "ok");
    response.upToDate = wire::boolean(json, "upToDate");
    // A missing or null current means none; once present, it must hold both version and checksum.
    if (const auto* current = wire::optionalObject(json, "current"))
        response.current = Current{wire::integer(*current, "version"), wire::text(*current, "checksum")};
    return response;
}

ReportResponse ReportResponse::decode(std::string_view bytes) {
    return fromJson(wire::parseObject(bytes));
}

} // namespace corvanelle
