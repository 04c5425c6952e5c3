// What the typing service relies on from the focus tracker, kept by the fake of the unit tests
// and by the real adapter with openbox on the test X server alike.
#include "desktop/x11/X11Focus.h"
#include "support/FakeDesktop.h"
#include "support/KeyReceiverProcess.h"
#include "support/WaitFor.h"

#include <QRasterWindow>

#include <gtest/gtest.h>
#include <memory>

namespace quillmark::testing {
namespace {

using namespace std::chrono_literals;

/// The fake, and how the windows around it change.
struct FakeFocusWorld {
    FakeFocus port;
    bool userWindowOpens()
    {
        port.hasExternal = true;
        port.active = port.focused = FakeFocus::userWindow;
        return true;
    }
    bool ownWindowTakesTheFocus()
    {
        port.activateOwn();
        return port.active == FakeFocus::ownWindow;
    }
    bool secondOwnWindowTakesTheFocus()
    {
        port.comesToFront(FakeFocus::secondOwnWindow);
        return true;
    }
    void userWindowCloses() { port.hasExternal = false; }
    QString userWindowClass() const { return port.externalClass; }
    /// The window manager does what it was asked.
    template <typename Predicate> bool settle(Predicate done)
    {
        port.windowManagerAnswers();
        return done();
    }
};

/// X11Focus with the window manager of the test X server; the user's window is a text field in
/// another process, Quillmark's a window of the test.
struct RealFocusWorld {
    X11Focus port;
    std::unique_ptr<KeyReceiverProcess> user;
    std::unique_ptr<QRasterWindow> own;
    bool userWindowOpens()
    {
        user = std::make_unique<KeyReceiverProcess>(QStringLiteral(KEY_RECEIVER_PATH));
        return user->waitUntilReady() && waitFor([&] { return port.lastExternalWindow(); }, 5s);
    }
    std::unique_ptr<QRasterWindow> second;
    bool ownWindowTakesTheFocus() { return opensAndTakesTheFocus(own); }
    bool secondOwnWindowTakesTheFocus() { return opensAndTakesTheFocus(second); }
    bool opensAndTakesTheFocus(std::unique_ptr<QRasterWindow>& window)
    {
        window = std::make_unique<QRasterWindow>();
        window->resize(200, 100);
        window->show();
        if (!waitFor([&] { return window->isExposed(); }, 5s))
            return false;
        window->requestActivate();
        return waitFor([&] { return window->isActive() && port.ownWindowIsActive(); }, 5s);
    }
    void userWindowCloses() { user.reset(); }
    QString userWindowClass() const { return QStringLiteral("key_receiver"); }
    template <typename Predicate> bool settle(Predicate done) { return waitFor(done, 10s); }
};

template <typename World> class FocusContract : public ::testing::Test {
public:
    World world;
    FocusPort& port() { return world.port; }
};

using FocusWorlds = ::testing::Types<FakeFocusWorld, RealFocusWorld>;
TYPED_TEST_SUITE(FocusContract, FocusWorlds);

TYPED_TEST(FocusContract, TheUsersWindowComesBackAndTheChangeIsReported)
{
    ASSERT_TRUE(this->world.userWindowOpens());
    EXPECT_TRUE(this->world.settle(
        [&] { return this->port().activeWindowClass() == this->world.userWindowClass(); }));
    EXPECT_TRUE(this->port().otherWindowIsActive());
    EXPECT_FALSE(this->port().ownWindowIsActive());
    const WindowId usersKeys = this->port().keyboardWindow();
    EXPECT_NE(usersKeys, 0u);
    ASSERT_TRUE(this->world.ownWindowTakesTheFocus());
    EXPECT_TRUE(this->port().ownWindowIsActive());
    EXPECT_FALSE(this->port().otherWindowIsActive());
    // The window manager may name the window active a moment before the keys go to it.
    EXPECT_TRUE(this->world.settle([&] { return this->port().keyboardWindow() != usersKeys; }))
        << "the keys go elsewhere";
    const WindowId ownKeys = this->port().keyboardWindow();
    // Another window of the same program is another window.
    ASSERT_TRUE(this->world.secondOwnWindowTakesTheFocus());
    EXPECT_TRUE(this->world.settle([&] { return this->port().keyboardWindow() != ownKeys; }));
    EXPECT_NE(this->port().keyboardWindow(), usersKeys);

    // Between two windows of one program the window manager may name none for a moment.
    EXPECT_TRUE(this->world.settle([&] { return this->port().activeWindow() != 0; }));
    const WindowId quillmarks = this->port().activeWindow();
    EXPECT_FALSE(this->port().keysReach(quillmarks)) << "never Quillmark's own window";

    int changes = 0;
    this->port().onActiveWindowChange = [&] { ++changes; };
    const WindowId asked = this->port().activateLastExternal();
    ASSERT_NE(asked, 0u);
    EXPECT_TRUE(this->world.settle([&] { return changes > 0; })) << "the change is reported";
    EXPECT_TRUE(this->world.settle([&] { return this->port().otherWindowIsActive(); }));
    EXPECT_FALSE(this->port().ownWindowIsActive());
    EXPECT_EQ(this->port().activeWindowClass(), this->world.userWindowClass());
    EXPECT_EQ(this->port().activeWindow(), asked) << "the window asked for came back";
    EXPECT_TRUE(this->port().keysReach(asked));
    EXPECT_TRUE(this->world.settle([&] { return this->port().keyboardWindow() == usersKeys; }));
    EXPECT_FALSE(this->port().keysReach(0));
    this->port().onActiveWindowChange = nullptr;
}

TYPED_TEST(FocusContract, AClosedWindowIsNotBroughtBack)
{
    ASSERT_TRUE(this->world.userWindowOpens());
    ASSERT_TRUE(this->world.ownWindowTakesTheFocus());
    this->world.userWindowCloses();
    EXPECT_TRUE(this->world.settle([&] { return !this->port().activateLastExternal(); }));
    EXPECT_TRUE(this->port().ownWindowIsActive());
}

} // namespace
} // namespace quillmark::testing
