// A launcher as Xfce's exo-open is one, through GLib's own launcher:
//
//   corvanelle-link-launcher URI
//
// Opens URI with the desktop's handler of its scheme (GLib's desktop entries, mime lists and
// D-Bus activation, from the environment) and ends at once, without waiting for an answer:
// what it sent over the bus leaves with its connection. Exit 0 once launched; 1 with GLib's
// message otherwise.
#include <cstdio>
#include <gio/gio.h>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvanelle-link-launcher URI\n");
        return 2;
    }
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(argv[1], nullptr, &error)) {
        std::fprintf(stderr, "corvanelle-link-launcher: %s\n", error->message);
        g_error_free(error);
        return 1;
    }
    return 0;
}
