// The toggle bound in GNOME's keyboard settings, through GSettings with the media-keys schemas
// Debian installs, kept in a key file of the test's own so that no real desktop is touched.
#include "core/DesktopShortcut.h"

#include "desktop/GnomeCustomKeybinding.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark::testing {

namespace {

// Every entry in the custom-keybindings list is this prefix, which ends in a slash, plus the
// entry's name and a closing slash.
const QString customPath =
    QStringLiteral("/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/");

class DesktopShortcutTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The user's own binding, as GNOME's keyboard settings store it.
        QFile file(keyfile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Values are written in GVariant text form, with strings in single quotes. Group names are
        // the settings paths without their leading slash.
        file.write("[org/gnome/settings-daemon/plugins/media-keys]\n"
                   "custom-keybindings=['" +
                   customPath.toUtf8() +
                   "custom0/']\n\n"
                   "[org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0]\n"
                   "binding='<Super>t'\n"
                   "command='gnome-terminal'\n"
                   "name='Terminal'\n");
    }

    /// The value of `key` in `group` of the key file as written.
    QString stored(const QString& group, const QString& key) const
    {
        // The file is read anew on each call, so it sees what the shortcut wrote. Values come back
        // raw, with their quotes, for example '<Super>t'. The result is empty when the file, the
        // group or the key is absent.
        QFile file(keyfile);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        bool inGroup = false;
        const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
        for (const QString& line : lines) {
            // Every group header resets inGroup, so a key is found only in the group opened last.
            // For example, custom0's binding is not returned when asking for ourGroup.
            if (line.startsWith(u'['))
                inGroup = line == u'[' + group + u']';
            else if (inGroup && line.startsWith(key + u'='))
                return line.mid(key.size() + 1);
        }
        return {};
    }

    QTemporaryDir folder;
    // This relies on declaration order: folder is declared above keyfile, so the directory exists
    // before its path is taken.
    const QString keyfile = folder.filePath(QStringLiteral("keyfile"));
    const QString ourGroup =
        QStringLiteral("org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/"
                       "quillmark-toggle");
};

TEST_F(DesktopShortcutTest, BindingAddsOneEntryOfOurOwnAndKeepsTheUsersOthers)
{
    // The desktop string is a colon-separated list; "ubuntu:GNOME" is accepted for its GNOME
    // element. ElsewhereNothingIsOfferedOrWritten shows that a name which merely starts with GNOME
    // is not.
    DesktopShortcut shortcut(
        std::make_shared<GnomeCustomKeybinding>(QStringLiteral("ubuntu:GNOME"), keyfile),
        QStringLiteral("quillmark --toggle"));
    ASSERT_TRUE(shortcut.available());
    EXPECT_TRUE(shortcut.boundAccelerator().isEmpty());

    // Called with no argument, bind uses Alt+Space, which the table below turns into <Alt>space.
    shortcut.bind();
    EXPECT_TRUE(shortcut.errorText().isEmpty()) << shortcut.errorText().toStdString();
    EXPECT_EQ(shortcut.boundAccelerator(), QStringLiteral("<Alt>space"));
    shortcut.bind();                               // twice: still one entry
    shortcut.bind(QStringLiteral("Ctrl+Shift+K")); // another shortcut: the same entry changed

    // After three binds, the user's entry comes first and ours appears once, appended after it.
    const QString list = QStringLiteral("['%1custom0/', '%1quillmark-toggle/']").arg(customPath);
    const QString mediaKeys = QStringLiteral("org/gnome/settings-daemon/plugins/media-keys");
    EXPECT_EQ(stored(mediaKeys, QStringLiteral("custom-keybindings")), list);
    EXPECT_EQ(stored(ourGroup, QStringLiteral("command")), QStringLiteral("'quillmark --toggle'"));
    // The last bind wins. Ctrl+Shift+K is stored in GTK form inside GVariant quotes.
    EXPECT_EQ(stored(ourGroup, QStringLiteral("binding")), QStringLiteral("'<Control><Shift>k'"));
    // Only the presence of a name is checked, not its text.
    EXPECT_FALSE(stored(ourGroup, QStringLiteral("name")).isEmpty());
    const QString users = mediaKeys + QStringLiteral("/custom-keybindings/custom0");
    EXPECT_EQ(stored(users, QStringLiteral("binding")), QStringLiteral("'<Super>t'"));
    EXPECT_EQ(stored(users, QStringLiteral("command")), QStringLiteral("'gnome-terminal'"));

    // A later start reads the binding back.
    DesktopShortcut again(std::make_shared<GnomeCustomKeybinding>(QStringLiteral("GNOME"), keyfile),
                          QStringLiteral("quillmark --toggle"));
    // A new backend reading the same file reports the accelerator in GTK form, without the quotes
    // it was stored with.
    EXPECT_EQ(again.boundAccelerator(), QStringLiteral("<Control><Shift>k"));
}

TEST_F(DesktopShortcutTest, ElsewhereNothingIsOfferedOrWritten)
{
    // The list covers other desktops, an empty desktop string, and a name that only begins with
    // GNOME.
    for (const char* desktop : {"XFCE", "KDE", "", "GNOME-Flashback-ish"}) {
        DesktopShortcut shortcut(
            std::make_shared<GnomeCustomKeybinding>(QString::fromUtf8(desktop), keyfile),
            QStringLiteral("quillmark --toggle"));
        EXPECT_FALSE(shortcut.available()) << desktop;
        shortcut.bind();
        // Binding where the shortcut is unavailable sets an error text instead of writing.
        EXPECT_FALSE(shortcut.errorText().isEmpty()) << desktop;
    }
    // A null backend is accepted and simply makes the shortcut unavailable.
    DesktopShortcut none(nullptr, QStringLiteral("quillmark --toggle"));
    EXPECT_FALSE(none.available());
    // None of the binds above left an entry of ours in the file.
    EXPECT_TRUE(stored(ourGroup, QStringLiteral("binding")).isEmpty());
}

TEST_F(DesktopShortcutTest, AShortcutTheDesktopCannotTakeIsReportedAndNotWritten)
{
    DesktopShortcut shortcut(
        std::make_shared<GnomeCustomKeybinding>(QStringLiteral("GNOME"), keyfile),
        QStringLiteral("quillmark --toggle"));
    // Hyper has no GTK form (see the table below), so the bind is refused before anything is
    // written.
    shortcut.bind(QStringLiteral("Hyper+Space"));
    EXPECT_EQ(shortcut.errorText(),
              QStringLiteral("Hyper+Space cannot be set in the desktop's keyboard settings."));
    EXPECT_TRUE(shortcut.boundAccelerator().isEmpty());
    EXPECT_TRUE(stored(ourGroup, QStringLiteral("binding")).isEmpty());
}

TEST(DesktopShortcutText, AcceleratorsAndCommands)
{
    const struct {
        const char* portable;
        const char* gtk; // empty: none
    } accelerators[] = {
        {"Alt+Space", "<Alt>space"},
        {"Ctrl+Shift+K", "<Control><Shift>k"},
        {"Meta+Return", "<Super>Return"},
        {"Ctrl+F12", "<Control>F12"},
        {"Alt+PgUp", "<Alt>Page_Up"},
        {"Ctrl+7", "<Control>7"},
        {"F5", "F5"},
        {"Hyper+Space", ""},
        {"Ctrl+", ""},
        {"Ctrl+é", ""},
        {"", ""},
    };
    // value_or(QString()) turns "no accelerator" into an empty string, matching the table's ""
    // entries. Letters become lowercase, Meta becomes <Super>, and PgUp becomes Page_Up. A
    // trailing + and a non-ASCII key are refused.
    for (const auto& c : accelerators)
        EXPECT_EQ(
            DesktopShortcut::gtkAccelerator(QString::fromUtf8(c.portable)).value_or(QString()),
            QString::fromUtf8(c.gtk))
            << c.portable;

    // When the program found on the path is the running executable, the bare name is used.
    EXPECT_EQ(DesktopShortcut::toggleCommand(QStringLiteral("/usr/bin/quillmark"),
                                             QStringLiteral("/usr/bin/quillmark")),
              QStringLiteral("quillmark --toggle"));
    // Otherwise the full path is single-quoted for the shell. An embedded ' becomes '\'': close
    // the quote, an escaped quote, reopen. The empty second argument means nothing was found on
    // the path.
    EXPECT_EQ(DesktopShortcut::toggleCommand(QStringLiteral("/home/a b/it's/quillmark"), {}),
              QStringLiteral("'/home/a b/it'\\''s/quillmark' --toggle"));
    EXPECT_EQ(DesktopShortcut::toggleCommand(QStringLiteral("/opt/q/quillmark"),
                                             QStringLiteral("/usr/bin/quillmark")),
              QStringLiteral("'/opt/q/quillmark' --toggle"))
        << "another quillmark found first on the path is not ours";
}

} // namespace
} // namespace quillmark::testing
