/*
 * Maps the signature payload to and from JSON; decode parses one object and fromJson requires
 * every member but publishedAt, which toJson leaves out when absent.
 */
#include "CorvanelleHelperKit/SignaturePayload.h"

#include "CorvanelleHelperKit/HTTPHeaders.h"
#include "CorvanelleHelperKit/ServerTime.h"
#include "CorvanelleHelperKit/WireJson.h"

namespace corvanelle {

nlohmann::ordered_json SignaturePayload::toJson() const {
    nlohmann::ordered_json json;
    json["version"] = version;
    if (publishedAt)
        json["publishedAt"] = *publishedAt;
    json["checksum"] = checksum;
    json["html"] = html;
    json["text"] = text;
    json["autoRepair"] = autoRepair;
    json["pollIntervalSeconds"] = pollIntervalSeconds;
    return json;
}

SignaturePayload SignaturePayload::fromJson(const nlohmann::json& object) {
    SignaturePayload payload;
    payload.version = wire::integer(object, "version");
    payload.publishedAt = wire::optionalText(object, "publishedAt");
    payload.checksum = wire::text(object, "checksum");
    // The checksum is later sent back as the If-None-Match entity tag, so a line break or NUL in
    // it is refused here at reading.
    if (!isSafeHeaderValue(payload.checksum))
        throw WireFormatError("member \"checksum\" holds a line break or NUL");
    payload.html = wire::text(object, "html");
    payload.text = wire::text(object, "text");
    payload.autoRepair = wire::boolean(object, "autoRepair");
    // The interval is clamped on reading, so the stored value may differ from the server's.
    payload.pollIntervalSeconds = clampServerInterval(wire::integer(object, "pollIntervalSeconds"));
    return payload;
}

SignaturePayload SignaturePayload::decode(std::string_view bytes) {
    return fromJson(wire::parseObject(bytes));
}

} // namespace corvanelle
