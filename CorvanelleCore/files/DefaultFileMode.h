#pragma once

#include <sys/types.h>

namespace corvanelle {

// The mode an ordinary new file gets: 0666 without the process's umask bits. Read without
// changing the umask, so other threads creating files are not disturbed.
mode_t defaultNewFileMode() noexcept;

} // namespace corvanelle
