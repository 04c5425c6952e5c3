#include "app/SystemBrowser.h"

#include "support/WaitFor.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quillmark {

inline void PrintTo(const BrowserCommand& command, std::ostream* out)
{
    *out << '[' << command.program.toStdString();
    for (const QString& argument : command.arguments)
        *out << " | " << argument.toStdString();
    *out << ']';
}

namespace testing {
namespace {

const QUrl page(QStringLiteral("http://127.0.0.1:8081/o/oauth2/v2/auth?state=a%20b&x=1"));
const QString address = QStringLiteral("http://127.0.0.1:8081/o/oauth2/v2/auth?state=a%20b&x=1");

TEST(SystemBrowserTest, TheBrowserVariableNamesCommandsWithTheAddressAsOneArgument)
{
    const struct {
        const char* what;
        QString variable;
        QList<BrowserCommand> commands;
    } cases[] = {
        {"the address after the command",
         QStringLiteral("firefox"),
         {{QStringLiteral("firefox"), {address}}}},
        {"the address after the last word",
         QStringLiteral("firefox --new-window"),
         {{QStringLiteral("firefox"), {QStringLiteral("--new-window"), address}}}},
        {"the address in place of %s",
         QStringLiteral("lynx %s -dump"),
         {{QStringLiteral("lynx"), {address, QStringLiteral("-dump")}}}},
        {"%s inside a word, %% a percent sign",
         QStringLiteral("open --url=%s --zoom=90%%"),
         {{QStringLiteral("open"),
           {QStringLiteral("--url=") + address, QStringLiteral("--zoom=90%")}}}},
        {"a colon-separated list, empty entries skipped",
         QStringLiteral("/opt/a b/browser::\"/usr/bin/other browser\" %s:"),
         {{QStringLiteral("/opt/a"), {QStringLiteral("b/browser"), address}},
          {QStringLiteral("/usr/bin/other browser"), {address}}}},
        {"no shell: its characters stay as they are",
         QStringLiteral("echo $HOME;rm"),
         {{QStringLiteral("echo"), {QStringLiteral("$HOME;rm"), address}}}},
        {"nothing named", QStringLiteral(" : "), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SystemBrowser::commandsFor(c.variable, page), c.commands);
    }
}

TEST(SystemBrowserTest, TheFirstCommandThatStartsWins)
{
    QStringList tried;
    const auto starter = [&](const QString& program, const QStringList&) {
        tried.append(program);
        return program != u"missing";
    };
    EXPECT_TRUE(SystemBrowser::openWithBrowserVariable(QStringLiteral("missing:second:third"), page,
                                                       starter));
    EXPECT_EQ(tried, (QStringList{QStringLiteral("missing"), QStringLiteral("second")}));
    tried.clear();
    EXPECT_FALSE(
        SystemBrowser::openWithBrowserVariable(QStringLiteral("missing:missing"), page, starter));
    EXPECT_EQ(tried.size(), 2);
}

// The program's browser follows $BROWSER: a real start of a script that records its arguments,
// after a command that does not exist.
TEST(SystemBrowserTest, OpensThePageWithTheBrowserVariable)
{
    QTemporaryDir folder;
    const QString record = folder.filePath(QStringLiteral("arguments"));
    const QString script = folder.filePath(QStringLiteral("browser"));
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" >\"" + record.toUtf8() + ".part\"\nmv \"" +
               record.toUtf8() + ".part\" \"" + record.toUtf8() + "\"\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const QByteArray before = qgetenv("BROWSER");
    qputenv("BROWSER", "/nonexistent/browser:" + script.toUtf8() + " --new-tab");
    SystemBrowser browser;
    qputenv("BROWSER", before);
    EXPECT_TRUE(browser.open(page));
    ASSERT_TRUE(waitFor([&] { return QFile::exists(record); })) << "the script was not run";
    QFile recorded(record);
    ASSERT_TRUE(recorded.open(QIODevice::ReadOnly));
    EXPECT_EQ(recorded.readAll(), "--new-tab\n" + address.toUtf8() + "\n");
}

} // namespace
} // namespace testing
} // namespace quillmark
