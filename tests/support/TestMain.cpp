#include <QCoreApplication>

#include <gtest/gtest.h>

// Tests may use Qt's event loop (the Qt scheduler, processes), so a Qt application object lives
// for the whole run.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
