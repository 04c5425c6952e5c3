/*
 * Checks how AppSettings reads an INI file and writes it back. It covers the defaults for an empty
 * file, which stored spellings of the theme and the booleans are accepted, and when a stored
 * backend address is replaced by the production one. It also checks that values set on one
 * instance are read by a new instance on the same path. The fixture writes raw text under a
 * [General] header into a fresh file in a temporary folder for each case, so each AppSettings
 * reads exactly what the case wrote.
 */
#include "core/AppSettings.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace quillmark;

class AppSettingsTest : public ::testing::Test {
protected:
    // Writes raw INI text, as a hand-edited or older file would hold it, and reads it back. Each
    // call uses a file of its own: QSettings caches what it read per file within a process.
    AppSettings fromFile(const QByteArray& ini)
    {
        // Pre-incrementing makes the first file case1.conf. The counter belongs to the fixture,
        // which gtest builds anew for every test, so numbering restarts per test, and so does the
        // temporary folder.
        const QString casePath = folder.filePath(QStringLiteral("case%1.conf").arg(++m_files));
        QFile file(casePath);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // Keys with no group prefix live in the [General] group of an INI file, so the cases can
        // pass bare key=value lines.
        file.write("[General]\n" + ini);
        file.close();
        return AppSettings(casePath);
    }

    QTemporaryDir folder;
    // Only the persistence test uses this fixed path, because it needs two instances on the same
    // file.
    QString path = folder.filePath(QStringLiteral("Quillmark.conf"));

private:
    int m_files = 0;
};

TEST_F(AppSettingsTest, DefaultsWhenEmpty)
{
    // An empty payload leaves just the group header, so every getter below must fall back to its
    // default.
    AppSettings settings = fromFile("");
    EXPECT_EQ(settings.backendURL(), AppSettings::productionBackendURL());
    EXPECT_EQ(settings.backendURL().scheme(), QStringLiteral("wss"));
    EXPECT_EQ(settings.backendURL().path(), QStringLiteral("/v1/stream"));
    EXPECT_EQ(settings.themePreference(), ThemePreference::system);
    EXPECT_TRUE(settings.autoListen());
    EXPECT_FALSE(settings.screenVisionEnabled());
    EXPECT_FALSE(settings.didOnboard());
}

TEST_F(AppSettingsTest, ThemePreferenceNamesAreExact)
{
    // Only the three exact lowercase names map to a preference. A capitalised name, a quoted empty
    // string, a number or a comma list all give system.
    const struct {
        QByteArray stored;
        ThemePreference expected;
    } cases[] = {
        {"light", ThemePreference::light},        {"dark", ThemePreference::dark},
        {"system", ThemePreference::system},      {"Dark", ThemePreference::system},
        {"\"\"", ThemePreference::system},        {"1", ThemePreference::system},
        {"dark, light", ThemePreference::system},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        EXPECT_EQ(fromFile("themePreference=" + c.stored + '\n').themePreference(), c.expected);
    }
}

TEST_F(AppSettingsTest, BooleansAreReadLeniently)
{
    // The table expects true for true, TRUE and yes and for nonzero numbers such as 1 and 2. It
    // expects false for 0 and 0.0 and for text that is neither, such as banana or a quoted empty
    // string.
    const struct {
        QByteArray stored;
        bool expected;
    } cases[] = {
        {"true", true}, {"false", false}, {"TRUE", true}, {"yes", true},     {"1", true},
        {"0", false},   {"2", true},      {"0.0", false}, {"banana", false}, {"\"\"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        AppSettings settings =
            fromFile("autoListen=" + c.stored + "\nscreenVisionEnabled=" + c.stored +
                     "\nquillmark.didOnboard=" + c.stored + '\n');
        EXPECT_EQ(settings.autoListen(), c.expected);
        EXPECT_EQ(settings.screenVisionEnabled(), c.expected);
        EXPECT_EQ(settings.didOnboard(), c.expected);
    }
}

TEST_F(AppSettingsTest, BackendURLFallsBackUnlessItIsAGatewayAddress)
{
    const struct {
        QByteArray stored;
        QString expected; // empty: the production endpoint
    } cases[] = {
        {"ws://127.0.0.1:8080/v1/stream", QStringLiteral("ws://127.0.0.1:8080/v1/stream")},
        {"wss://gw.example.org/v1/stream", QStringLiteral("wss://gw.example.org/v1/stream")},
        {"\"\"", {}},
        {"not a url", {}},
        {"https://example.org/v1/stream", {}},
        {"ws:///v1/stream", {}},
        {"\"ws://exa mple.org/\"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        const QUrl url = fromFile("backendURL=" + c.stored + '\n').backendURL();
        EXPECT_EQ(url,
                  c.expected.isEmpty() ? AppSettings::productionBackendURL() : QUrl(c.expected));
    }
}

TEST_F(AppSettingsTest, WrittenValuesSurviveAReopen)
{
    {
        AppSettings settings(path);
        settings.setThemePreference(ThemePreference::dark);
        settings.setAutoListen(false);
        settings.setScreenVisionEnabled(true);
        settings.setDidOnboard(true);
    }
    AppSettings reopened(path);
    EXPECT_EQ(reopened.themePreference(), ThemePreference::dark);
    EXPECT_FALSE(reopened.autoListen());
    EXPECT_TRUE(reopened.screenVisionEnabled());
    EXPECT_TRUE(reopened.didOnboard());
}

} // namespace
