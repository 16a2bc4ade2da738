#pragma once

#include <optional>
#include <utility>

namespace corvanelle::testing {

// The error of type E that the operation throws; none when it returns normally (other
// exceptions pass through). Compare the result with an expected error, or ASSERT it first.
template <class E, class Operation> std::optional<E> errorThrownBy(Operation&& operation) {
    try {
        std::forward<Operation>(operation)();
    } catch (const E& error) {
        return error;
    }
    return std::nullopt;
}

} // namespace corvanelle::testing
