/*
 * Puts process-wide settings in place that Qt and the web engine read when they start.
 */
#include "CorvanellePreview/render/SoftwareRendering.h"

#include <QByteArray>
#include <QQuickWindow>
#include <QtGlobal>

namespace corvanelle {

void useSoftwareRendering(double scale) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_SCALE_FACTOR", QByteArray::number(scale));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    // Appended so that flags already set survive; trimmed() drops the leading space when none were
    // set.
    flags += " --disable-gpu --disable-gpu-compositing";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

} // namespace corvanelle
