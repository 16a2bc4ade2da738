/*
 * Decides whether Qt would use X here and, if so, tries one X connection to the DISPLAY named, so
 * a test program can stop with a readable reason instead of Qt's abort. displayProblem builds that
 * reason (empty when there is none), and displayOpens prints it and answers whether it was empty.
 */
#include "tests/support/display/DisplayCheck.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <xcb/xcb.h>

namespace corvanelle::testing {

namespace {

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    // An unset variable and an empty one read alike.
    return value ? value : "";
}

std::string connectionError(int code) {
    switch (code) {
    case XCB_CONN_ERROR:
        return "the connection failed";
    case XCB_CONN_CLOSED_PARSE_ERR:
        return "the name is not a display";
    case XCB_CONN_CLOSED_INVALID_SCREEN:
        return "no such screen";
    default:
        // Other XCB error codes appear as their number.
        return "connection error " + std::to_string(code);
    }
}

std::string displayProblem(const std::string& program) {
    const std::string platform = environment("QT_QPA_PLATFORM");
    const std::string display = environment("DISPLAY");
    // With QT_QPA_PLATFORM unset, DISPLAY decides; otherwise only a platform beginning "xcb"
    // counts, so "offscreen" returns no problem.
    const bool usesX = platform.empty() ? !display.empty() : std::string_view(platform).starts_with("xcb");
    if (!usesX)
        return "";
    if (display.empty())
        return program + ": cannot open a display: DISPLAY is not set (QT_QPA_PLATFORM=" + platform +
               ") — run under scripts/with-test-services, or choose QT_QPA_PLATFORM=offscreen";
    xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
    const int error = xcb_connection_has_error(connection);
    // The connection is freed whether or not it failed, before its error code is used.
    xcb_disconnect(connection);
    if (error == 0)
        return "";
    return program + ": cannot open display " + display + " (" + connectionError(error) +
           ") — is Xvfb running?";
}

} // namespace

bool displayOpens(const std::string& program) {
    const std::string problem = displayProblem(program);
    if (!problem.empty())
        std::fprintf(stderr, "%s\n", problem.c_str());
    return problem.empty();
}

} // namespace corvanelle::testing
