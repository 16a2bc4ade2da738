/*
 * Converts the published signature to and from JSON. The same form serves the server's answers and
 * the saved copy, so what toJson writes must pass fromJson's checks.
 */
#include "CorvanelleHelperKit/wire/SignaturePayload.h"

#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/wire/HTTPHeaders.h"
#include "CorvanelleHelperKit/wire/ServerTime.h"
#include "CorvanelleHelperKit/wire/WireInteger.h"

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
    // Read through wireInteger: 5.0 reads as 5, 5.5 is refused.
    payload.version = wireInteger(object, "version");
    payload.publishedAt = JsonFields::optionalText(object, "publishedAt");
    payload.checksum = JsonFields::text(object, "checksum");
    // The checksum goes back to the server as the entity tag, so a CR, LF or NUL is refused here
    // rather than reaching a request header.
    if (!isSafeHeaderValue(payload.checksum))
        JsonFields::invalid("checksum", "holds a line break or NUL");
    payload.html = JsonFields::text(object, "html");
    payload.text = JsonFields::text(object, "text");
    payload.autoRepair = JsonFields::boolean(object, "autoRepair");
    // Clamped to a week as in the registration answer, so a saved copy written by toJson already
    // holds the clamped value.
    payload.pollIntervalSeconds = clampServerInterval(wireInteger(object, "pollIntervalSeconds"));
    return payload;
}

SignaturePayload SignaturePayload::decode(std::string_view bytes) {
    return fromJson(JsonFields::parseObject(bytes));
}

} // namespace corvanelle
