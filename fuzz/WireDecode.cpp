// The server's answers and "helper.json" are outside input: decoding must never crash, and a
// record that decodes must encode to bytes that decode to the same record.
#include "CorvanelleCore/util/JsonFields.h"
#include "CorvanelleHelperKit/client/HelperAPI.h"
#include "CorvanelleHelperKit/engine/HelperState.h"
#include "CorvanelleHelperKit/wire/TextCut.h"

#include <cstdlib>
#include <string_view>

using namespace corvanelle;

namespace {

template <typename Record> void roundTrip(std::string_view bytes) {
    std::optional<Record> record;
    try {
        record = Record::decode(bytes);
    } catch (const JsonFormatError&) {
        return;
    }
    if (Record::decode(JsonFields::compact(record->toJson())) != *record)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    roundTrip<SignaturePayload>(bytes);
    roundTrip<RegisterResponse>(bytes);
    roundTrip<ReportResponse>(bytes);
    roundTrip<ReportBody>(bytes);

    const TimePoint now = std::chrono::sys_days(std::chrono::year(2024) / 1 / 1);
    try {
        const auto state = HelperState::decode(bytes, now);
        if (HelperState::decode(state.encoded(), now) != state)
            std::abort();
    } catch (const JsonFormatError&) {
    }

    retryAfterSeconds(bytes);
    const auto cut = prefixCharacters(bytes, size % 64);
    if (cut.size() > 4 * bytes.size() + 4)
        std::abort();
    return 0;
}
