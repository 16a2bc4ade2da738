/*
 * Maps the registration reply to and from JSON: decode parses the bytes as one object and hands it
 * to fromJson, which requires every member and the nested person and org objects, while toJson
 * writes the members back in a fixed order.
 */
#include "CorvanelleHelperKit/RegisterResponse.h"

#include "CorvanelleHelperKit/HTTPHeaders.h"
#include "CorvanelleHelperKit/ServerTime.h"
#include "CorvanelleHelperKit/WireJson.h"

namespace corvanelle {

nlohmann::ordered_json RegisterResponse::toJson() const {
    nlohmann::ordered_json json;
    json["deviceId"] = deviceId;
    json["deviceToken"] = deviceToken;
    json["person"] = {{"name", person.name}, {"email", person.email}};
    json["org"] = {{"name", org.name}};
    json["pollIntervalSeconds"] = pollIntervalSeconds;
    return json;
}

RegisterResponse RegisterResponse::fromJson(const nlohmann::json& json) {
    RegisterResponse response;
    response.deviceId = wire::text(json, "deviceId");
    response.deviceToken = wire::text(json, "deviceToken");
    // The token becomes an Authorization header on every later request.
    if (!isSafeHeaderValue(response.deviceToken))
        throw WireFormatError("member \"deviceToken\" holds a line break or NUL");
    const auto& person = wire::object(json, "person");
    response.person = {wire::text(person, "name"), wire::text(person, "email")};
    response.org = {wire::text(wire::object(json, "org"), "name")};
    // The interval is clamped on reading, so a reply re-encoded by toJson can differ from the
    // server's number.
    response.pollIntervalSeconds = clampServerInterval(wire::integer(json, "pollIntervalSeconds"));
    return response;
}

RegisterResponse RegisterResponse::decode(std::string_view bytes) {
    return fromJson(wire::parseObject(bytes));
}

} // namespace corvanelle
