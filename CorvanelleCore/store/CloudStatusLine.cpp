/*
 * Scans the output line by line, returning the first line with "client:" at once and otherwise
 * keeping the first non-empty line.
 */
#include "CorvanelleCore/store/CloudStatusLine.h"

#include <algorithm>

namespace corvanelle {

std::optional<std::string> cloudStatusLine(std::string_view output) {
    std::optional<std::string_view> first;
    for (std::size_t at = 0; at < output.size();) {
        // Without a final LF, find gives npos, so min clamps end and the last line is still read.
        const std::size_t end = std::min(output.find('\n', at), output.size());
        const std::string_view line = output.substr(at, end - at);
        at = end + 1;
        if (line.empty())
            continue;
        if (line.find("client:") != std::string_view::npos)
            return std::string(line);
        if (!first)
            first = line;
    }
    if (!first)
        return std::nullopt;
    return std::string(*first);
}

} // namespace corvanelle
