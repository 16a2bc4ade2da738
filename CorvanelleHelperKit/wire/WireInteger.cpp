#include "CorvanelleHelperKit/wire/WireInteger.h"

#include "CorvanelleCore/util/JsonFields.h"

#include <cmath>

namespace corvanelle {

std::int64_t wireInteger(const nlohmann::json& object, std::string_view key) {
    const auto member = object.find(key);
    if (member == object.end() || !member->is_number_float())
        return JsonFields::integer(object, key);
    const double value = member->get<double>();
    // [-2^63, 2^63): both bounds are exact doubles, and inside them the conversion is defined.
    constexpr double limit = 9223372036854775808.0;
    if (!(std::trunc(value) == value && value >= -limit && value < limit))
        JsonFields::invalid(key, "is not a 64-bit integer");
    return std::int64_t(value);
}

} // namespace corvanelle
