#pragma once

namespace corvanelle {

// Makes this process draw web pages without a GPU and without a display, the same on a
// desktop, a virtual display or none, with nothing for the user to set: Qt's off-screen
// platform at `scale` device pixels per pixel, Qt Quick's software renderer and the engine's
// GPU off. Call before the QApplication is created.
void useSoftwareRendering(double scale);

} // namespace corvanelle
