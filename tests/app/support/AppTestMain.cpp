// The application's tests run inside one QApplication: real windows on the display when one is
// set (Xvfb under scripts/with-test-services), else offscreen.
#include "Corvanelle/ui/PageTransition.h"
#include "Corvanelle/ui/PreviewProcess.h"
#include "tests/support/display/DisplayCheck.h"

#include <QApplication>
#include <gtest/gtest.h>

// Under the sanitizers: the web engine itself frees with a mismatched size, and it and the
// libraries it loads and unloads (GL, fonts) leave allocations at exit that no suppression can
// name. Memory errors stay fully checked in this program; leak checking and that one finding
// are set aside here (the libraries' own tests keep leak checking). Without the sanitizers
// nothing calls this.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    if (!corvanelle::testing::displayOpens("app_tests"))
        return 1;
    // The preview helper's web engine refuses to run as root with its sandbox on; tests only,
    // never the product.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The previews come from the helper as built, not from one beside the test program.
    const corvanelle::SeamSlot<QString>::Scope helper(corvanelle::PreviewProcess::helperForTests(),
                                                      QStringLiteral(CORVANELLE_PREVIEW_HELPER));
    // A loaded machine or the sanitizers can take the helper past its 10 s (and its own 15 s):
    // tests that draw a real preview wait longer, the application and the helper alike; the
    // hang case sets its own short limit.
    const corvanelle::SeamSlot<std::chrono::milliseconds>::Scope limit(
        corvanelle::PreviewProcess::limitForTests(), std::chrono::seconds(60));
    // Tests read pages and compare pixels right after a step change: no transition there.
    const corvanelle::SeamSlot<std::optional<std::chrono::milliseconds>>::Scope still(
        corvanelle::PageTransition::durationForTests(), std::chrono::milliseconds(0));
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
