/*
 * Writes and reads the registration answer as JSON. decode parses the bytes into an object and
 * hands it to fromJson, which throws JsonFormatError for any missing or mistyped member.
 */
#include "CorvanelleHelperKit/wire/RegisterResponse.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"
#include "CorvanelleHelperKit/wire/WireInteger.h"

namespace corvanelle {

nlohmann::ordered_json RegisterResponse::toJson() const {
    nlohmann::ordered_json json;
    json["deviceId"] = deviceId;
    json["deviceToken"] = deviceToken;
    // Person and org are written as nested objects, the shape fromJson reads back with
    // JsonFields::object.
    json["person"] = {{"name", person.name}, {"email", person.email}};
    json["org"] = {{"name", org.name}};
    json["pollIntervalSeconds"] = pollIntervalSeconds;
    return json;
}

RegisterResponse RegisterResponse::fromJson(const nlohmann::json& json) {
    RegisterResponse response;
    response.deviceId = JsonFields::text(json, "deviceId");
    response.deviceToken = JsonFields::text(json, "deviceToken");
    // The token becomes an Authorization header on every later request.
    if (!isSafeHeaderValue(response.deviceToken))
        JsonFields::invalid("deviceToken", "holds a line break or NUL");
    const auto& person = JsonFields::object(json, "person");
    response.person = {JsonFields::text(person, "name"), JsonFields::text(person, "email")};
    response.org = {JsonFields::text(JsonFields::object(json, "org"), "name")};
    // Only the upper end is clamped: 1209600 becomes 604800, while a small or negative interval
    // passes through unchanged here.
    response.pollIntervalSeconds = clampServerInterval(wireInteger(json, "pollIntervalSeconds"));
    return response;
}

RegisterResponse RegisterResponse::decode(std::string_view bytes) {
    return fromJson(JsonFields::parseObject(bytes));
}

} // namespace corvanelle
