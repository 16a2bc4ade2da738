#pragma once

#include "CorvanelleHelperKit/wire/SignaturePayload.h"

#include <optional>

namespace corvanelle {

// What a signature request found: a new signature, the cached one still current (304), or
// nothing published (404 "not_published").
class SignatureFetch {
public:
    enum class Kind { newSignature, unchanged, notPublished };

    static SignatureFetch newSignature(SignaturePayload payload) {
        return SignatureFetch(Kind::newSignature, std::move(payload));
    }
    static SignatureFetch unchanged() { return SignatureFetch(Kind::unchanged, std::nullopt); }
    static SignatureFetch notPublished() { return SignatureFetch(Kind::notPublished, std::nullopt); }

    Kind kind() const { return kind_; }
    // Present exactly for newSignature.
    const std::optional<SignaturePayload>& payload() const { return payload_; }

    friend bool operator==(const SignatureFetch&, const SignatureFetch&) = default;

private:
    SignatureFetch(Kind kind, std::optional<SignaturePayload> payload)
        : kind_(kind), payload_(std::move(payload)) {}

    Kind kind_;
    std::optional<SignaturePayload> payload_;
};

} // namespace corvanelle
