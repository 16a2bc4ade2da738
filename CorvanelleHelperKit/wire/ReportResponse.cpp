/*
 * Writes and reads the server's answer to a report. "current" is a nested object that toJson
 * leaves out when absent and fromJson fills in only when JsonFields::optionalObject finds it.
 */
#include "CorvanelleHelperKit/wire/ReportResponse.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/wire/WireInteger.h"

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
    response.ok = JsonFields::boolean(json, "ok");
    response.upToDate = JsonFields::boolean(json, "upToDate");
    if (const auto* current = JsonFields::optionalObject(json, "current"))
        response.current = Current{wireInteger(*current, "version"), JsonFields::text(*current, "checksum")};
    return response;
}

ReportResponse ReportResponse::decode(std::string_view bytes) {
    return fromJson(JsonFields::parseObject(bytes));
}

} // namespace corvanelle
