/*
 * Maps the TERM_PROGRAM entry of the given environment to the app name that needs Full Disk
 * Access, falling back to a generic phrase when it is absent and to the raw value when it is
 * unknown.
 */
#include "CorvanelleCore/testsig/FdaHostName.h"

#include <array>
#include <string_view>
#include <utility>

namespace corvanelle {

std::string fdaHostName(const std::map<std::string, std::string>& environment) {
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 5> knownTerminals{{
        {"Apple_Terminal", "Terminal"},
        {"iTerm.app", "iTerm"},
        {"vscode", "Visual Studio Code"},
        {"ghostty", "Ghostty"},
        {"WarpTerminal", "Warp"},
    }};
    const auto it = environment.find("TERM_PROGRAM");
    if (it == environment.end())
        return "the app running corvanelle-spike (your terminal)";
    // The match is exact and case-sensitive, so an unlisted program such as "Hyper" is returned as
    // it stands.
    for (const auto& [program, name] : knownTerminals)
        if (program == it->second)
            return std::string(name);
    return it->second;
}

} // namespace corvanelle
