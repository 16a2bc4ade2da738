/*
 * Reads the command-line arguments after the program name and blanks each original in argv once it
 * has been copied. These arguments become either a single launch message or a request for help,
 * the version, a launch, or an unknown option.
 */
#include "Corvanelle/app/LaunchMessage.h"

#include <cstring>
#include <vector>

namespace corvanelle {

namespace {

std::vector<std::string> takeArguments(int argc, char** argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) {
        arguments.emplace_back(argv[i]);
        std::memset(argv[i], 0, std::strlen(argv[i]));
    }
    return arguments;
}

} // namespace

std::string takeLaunchMessage(int argc, char** argv) {
    const std::vector<std::string> arguments = takeArguments(argc, argv);
    // With no arguments the reopen message is used; otherwise the first argument is the message
    // and any others are ignored.
    return arguments.empty() ? std::string(reopenMessage) : arguments.front();
}

LaunchRequest takeLaunchRequest(int argc, char** argv) {
    const std::vector<std::string> arguments = takeArguments(argc, argv);
    // The first argument that starts with '-' decides, and plain arguments before it are skipped,
    // so "link --version" asks for the version. If there is no option at all, the first argument
    // is launched.
    for (const std::string& argument : arguments) {
        if (!argument.starts_with('-'))
            continue;
        if (argument == "--help")
            return {LaunchRequest::Kind::help, {}};
        if (argument == "--version")
            return {LaunchRequest::Kind::version, {}};
        // The autostart option launches with the login message instead of any link.
        if (argument == autostartOption)
            return {LaunchRequest::Kind::launch, std::string(loginMessage)};
        return {LaunchRequest::Kind::unknownOption, argument};
    }
    return {LaunchRequest::Kind::launch, arguments.empty() ? std::string(reopenMessage) : arguments.front()};
}

} // namespace corvanelle
