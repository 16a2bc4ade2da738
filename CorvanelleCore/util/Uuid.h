#pragma once

#include <functional>
#include <string>

namespace corvanelle {

// A random (version 4) UUID in its 36-character text form, upper-case hexadecimal,
// from the operating system's cryptographic random source.
std::string newUuid();

// Services that mint ids take one of these, so tests can make them deterministic.
using UuidSource = std::function<std::string()>;

} // namespace corvanelle
