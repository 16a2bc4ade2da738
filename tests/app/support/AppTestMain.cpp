// The application's tests run inside one QApplication: real windows on the display when one is
// set (Xvfb under scripts/with-test-services), else offscreen.
#include <QApplication>
#include <gtest/gtest.h>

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
