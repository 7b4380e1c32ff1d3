#include <gtest/gtest.h>

#include <QCoreApplication>

// An application object without a window system: the network's hand-over posts to the UI
// thread's event loop, and Qt SQL loads its driver as a plugin.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
