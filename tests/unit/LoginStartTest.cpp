/*
 * Tests LoginStart, which turns starting at login on or off by writing or deleting an XDG
 * autostart desktop entry and reads its enabled state back from that file. refresh rereads the
 * file and emits changed only when the state differs. setEnabled creates the folder as needed and
 * leaves a sentence in errorText when it fails. Static helpers build the entry text, quote the
 * executable for its Exec key and find the user's autostart folder.
 */
#include "core/LoginStart.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace quillmark;

class LoginStartTest : public ::testing::Test {
protected:
    QString readEntry() const
    {
        QFile file(folder() + u'/' + LoginStart::entryFileName());
        // A missing file reads as an empty string.
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    void writeEntry(const QByteArray& text) const
    {
        QDir().mkpath(folder());
        QFile file(folder() + u'/' + LoginStart::entryFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    // The autostart folder sits two levels below the temporary home, so setEnabled has to create
    // both levels.
    QString folder() const { return home.filePath(QStringLiteral("config/autostart")); }

    QTemporaryDir home;
    const QString executable = QStringLiteral("/usr/bin/quillmark");
};

TEST_F(LoginStartTest, OffUntilTurnedOnThenTheEntryStartsTheProgramInTheBackground)
{
    LoginStart start(folder(), executable);
    EXPECT_FALSE(start.enabled());
    EXPECT_FALSE(QFile::exists(start.entryPath()));

    start.setEnabled(true); // the folder does not exist yet
    EXPECT_TRUE(start.enabled());
    EXPECT_TRUE(start.errorText().isEmpty());
    const QStringList lines = readEntry().split(u'\n');
    EXPECT_EQ(lines.first(), QStringLiteral("[Desktop Entry]"));
    for (const char* line :
         {"Type=Application", "Name=Quillmark", "Exec=/usr/bin/quillmark --background",
          "X-GNOME-Autostart-enabled=true"})
        EXPECT_TRUE(lines.contains(QString::fromUtf8(line))) << line;

    // A fresh LoginStart over the same folder finds the file, so the state needs nothing but the
    // entry on disk.
    EXPECT_TRUE(LoginStart(folder(), executable).enabled()) << "read back at the next start";

    start.setEnabled(false);
    EXPECT_FALSE(start.enabled());
    // Turning it off deletes the entry rather than marking it disabled.
    EXPECT_FALSE(QFile::exists(start.entryPath()));
    EXPECT_FALSE(LoginStart(folder(), executable).enabled());
}

TEST_F(LoginStartTest, TheEntryFileIsTheTruth)
{
    LoginStart start(folder(), executable);
    int changes = 0;
    QObject::connect(&start, &LoginStart::changed, [&] { ++changes; });

    writeEntry(LoginStart::entryText(executable).toUtf8()); // put back by hand
    // refresh picks up a file written behind the object's back and emits changed once.
    start.refresh();
    EXPECT_TRUE(start.enabled());
    EXPECT_EQ(changes, 1);

    QFile::remove(start.entryPath()); // deleted by the user while we run
    start.refresh();
    EXPECT_FALSE(start.enabled());
    EXPECT_EQ(changes, 2);
    start.refresh();
    EXPECT_EQ(changes, 2) << "nothing changed, nothing reported";

    // Turned off in a session manager, which leaves the file in place.
    const struct {
        const char* text;
        bool enabled;
    } cases[] = {
        {"[Desktop Entry]\nExec=quillmark --background\n", true},
        {"[Desktop Entry]\nExec=quillmark\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=quillmark\nX-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Entry]\nX-GNOME-Autostart-enabled = false\n", false},
        {"[Desktop Entry]\nExec=quillmark\n[Desktop Action x]\nHidden=true\n", true},
    };
    // Hidden=true or X-GNOME-Autostart-enabled=false in the [Desktop Entry] group turns it off.
    // Spaces around the equals sign are allowed, and keys in another group are ignored.
    for (const auto& c : cases) {
        writeEntry(c.text);
        start.refresh();
        EXPECT_EQ(start.enabled(), c.enabled) << c.text;
    }
    // Turning it on again writes a fresh, enabled entry over a disabled one.
    start.setEnabled(true);
    EXPECT_TRUE(start.enabled());
    // entryEnabled applies the same reading to text, so the file written over the disabled one
    // reads as enabled.
    EXPECT_TRUE(LoginStart::entryEnabled(readEntry()));
}

TEST_F(LoginStartTest, AFolderThatCannotBeMadeIsReportedAsASentence)
{
    // A plain file where the configuration folder should be: nothing can go under it.
    QFile blocker(home.filePath(QStringLiteral("config")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LoginStart start(folder(), executable);
    start.setEnabled(true);
    EXPECT_FALSE(start.enabled()) << "the switch shows what is on disk";
    EXPECT_TRUE(start.errorText().startsWith(
        QStringLiteral("Quillmark could not be set to start at login: ")))
        << start.errorText().toStdString();
    EXPECT_TRUE(start.errorText().endsWith(u'.'));

    QFile::remove(blocker.fileName());
    start.setEnabled(true);
    EXPECT_TRUE(start.enabled());
    EXPECT_TRUE(start.errorText().isEmpty()) << "a success clears the last error";
}

TEST(LoginStartEntry, ExecutablePathsAreQuotedAsOneArgument)
{
    const struct {
        const char* path;
        const char* exec;
    } cases[] = {
        {"/usr/bin/quillmark", "/usr/bin/quillmark"},
        {"/opt/My Apps/quillmark", "\"/opt/My Apps/quillmark\""},
        // $, ` and " are escaped inside the quotes, and each backslash is escaped once more
        // because the key's value is a string value.
        {"/home/a$b/q", "\"/home/a\\\\$b/q\""},
        {"/home/x\"y/q", "\"/home/x\\\\\"y/q\""},
        {"/home/x;rm -rf ~/q", "\"/home/x;rm -rf ~/q\""},
        {"/home/100%/q", "/home/100%%/q"},
        {"/home/a\\b/q", "\"/home/a\\\\\\\\b/q\""},
    };
    // Traced from the cases: a plain path stays bare, and a space or semicolon only needs quotes.
    // A percent sign is doubled without quotes. A single backslash in the path becomes four in the
    // entry, two for the quoting and two for the string value.
    for (const auto& c : cases)
        EXPECT_EQ(LoginStart::execArgument(QString::fromUtf8(c.path)), QString::fromUtf8(c.exec))
            << c.path;
}

TEST(LoginStartEntry, TheAutostartFolderFollowsXdgConfigHome)
{
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    const bool wasSet = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    // The guard puts XDG_CONFIG_HOME back as it was, set or unset, when the test returns.
    const auto restore = qScopeGuard([&] {
        if (wasSet)
            qputenv("XDG_CONFIG_HOME", saved);
        else
            qunsetenv("XDG_CONFIG_HOME");
    });
    const QString fallback = QDir::homePath() + QStringLiteral("/.config/autostart");
    qputenv("XDG_CONFIG_HOME", "/tmp/cfg");
    EXPECT_EQ(LoginStart::userAutostartFolder(), QStringLiteral("/tmp/cfg/autostart"));
    // A relative XDG_CONFIG_HOME is ignored like an unset one, falling back to .config/autostart
    // under the home folder.
    qputenv("XDG_CONFIG_HOME", "relative/cfg");
    EXPECT_EQ(LoginStart::userAutostartFolder(), fallback);
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(LoginStart::userAutostartFolder(), fallback);
}

} // namespace
