// The application's tests run inside one QApplication: real windows on the display when one is
// set (Xvfb under scripts/with-test-services), else offscreen.
#include <QApplication>
#include <gtest/gtest.h>

// Under the sanitizers: the web engine itself frees with a mismatched size and leaks at exit
// (inside the engine and the font configuration it loads). Our code stays fully checked; only
// those findings are set aside. Without the sanitizers nothing calls these.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0";
}
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("DISPLAY") ? "offscreen" : "xcb");
    // The web engine refuses to run as root with its sandbox on; tests only, never the product.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    // The web engine shares its GL context with the widgets; set before the application.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
