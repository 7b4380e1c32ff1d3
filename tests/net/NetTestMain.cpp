#include <gtest/gtest.h>

#include <QCoreApplication>

// The network library needs an event loop on the UI thread, but no window system.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
