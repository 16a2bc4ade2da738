// The renderer's tests run in one QApplication drawing as the preview helper does: off screen,
// in software.
#include "CorvanellePreview/render/SoftwareRendering.h"

#include <QApplication>
#include <gtest/gtest.h>

// Under the sanitizers: the web engine frees with a mismatched size and leaves allocations at
// exit that no suppression can name. Without the sanitizers nothing calls this.
extern "C" const char* __asan_default_options() {
    return "new_delete_type_mismatch=0:detect_leaks=0";
}

int main(int argc, char** argv) {
    // The web engine refuses to run as root with its sandbox on; tests only, never the product.
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    corvanelle::useSoftwareRendering(1);
    QApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
