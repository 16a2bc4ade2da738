/*
 * Runs the event loop, saves the settings, then ends the model within `bound`, calling _exit when
 * the engine thread outlives that bound.
 */
#include "Corvanelle/app/AppLifetime.h"

#include <QCoreApplication>
#include <QtDebug>
#include <cstdio>
#include <unistd.h>

namespace corvanelle {

int runUntilQuit(std::unique_ptr<AppModel> model, QSettings& settings, std::chrono::milliseconds bound) {
    const int code = QCoreApplication::exec();
    settings.sync();
    if (!model->shutdown(bound)) {
        qWarning("Corvanelle: quitting while a server request is still under way");
        // _exit skips the usual stdio flush, so buffered output is written out first.
        std::fflush(nullptr);
        (void)model.release(); // its thread still runs: it must not be destroyed
        ::_exit(code);
    }
    model.reset();
    return code;
}

} // namespace corvanelle
