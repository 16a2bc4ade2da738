#pragma once

namespace corvanelle {

// Raises this process's soft limit of open descriptors to its hard limit; a failure leaves the
// limit as it was.
void raiseDescriptorLimit();

} // namespace corvanelle
