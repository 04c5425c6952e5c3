#ifdef QUILLMARK_TEST_GUI
#include <QGuiApplication>
using TestApplication = QGuiApplication;
#else
#include <QCoreApplication>
using TestApplication = QCoreApplication;
#endif

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

// Tests may use Qt's event loop (the Qt scheduler, processes, windows), so a Qt application
// object lives for the whole run. Listing the tests needs none, so that they can be listed on
// a machine without a display.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    std::unique_ptr<TestApplication> application;
    if (!GTEST_FLAG_GET(list_tests)) {
#ifdef QUILLMARK_TEST_GUI
        const char* platform = std::getenv("QT_QPA_PLATFORM");
        const char* display = std::getenv("DISPLAY");
        if (platform && std::strcmp(platform, "xcb") == 0 && (!display || !*display)) {
            std::fputs("these tests need an X server: run them through scripts/test, which starts "
                       "one, or set DISPLAY\n",
                       stderr);
            return 1;
        }
#endif
        application = std::make_unique<TestApplication>(argc, argv);
    }
    return RUN_ALL_TESTS();
}
