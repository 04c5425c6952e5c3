/*
 * Tests IdentityConfig::load, which reads an ini file named by QUILLMARK_IDENTITY_CONFIG and moves
 * the Identity Toolkit and Secure Token endpoints to the emulator host when
 * FIREBASE_AUTH_EMULATOR_HOST is set. Each test writes its own file into a temporary folder and
 * sets the variables itself. The fixture clears them afterwards so later tests in the process see
 * neither.
 */
#include "backend/auth/IdentityConfig.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using namespace quillmark;

class IdentityConfigTest : public ::testing::Test {
public:
    IdentityConfigTest()
    {
        // scripts/test points the whole run at the emulator; these tests set their own.
        qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    }
    ~IdentityConfigTest() override
    {
        qunsetenv("QUILLMARK_IDENTITY_CONFIG");
        qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    }
    // Truncates any earlier file so each call's text is the whole file, and returns the path to
    // put in the environment.
    QString write(const QByteArray& ini)
    {
        const QString path = folder.filePath(QStringLiteral("identity.conf"));
        QFile file(path);
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        file.write(ini);
        return path;
    }
    QTemporaryDir folder;
};

TEST_F(IdentityConfigTest, AFileReplacesTheBuiltInOptions)
{
    qputenv("QUILLMARK_IDENTITY_CONFIG",
            write("[identity]\napiKey=key-1\nprojectId=demo-test\nclientId=client-1\n"
                  "tokenUri=http://127.0.0.1:9/token\n")
                .toUtf8());
    const IdentityConfig config = IdentityConfig::load();
    EXPECT_EQ(config.apiKey, QStringLiteral("key-1"));
    EXPECT_EQ(config.projectId, QStringLiteral("demo-test"));
    EXPECT_EQ(config.clientId, QStringLiteral("client-1"));
    // A file replaces the built-in options as a whole: keys it leaves out are empty or take the
    // default endpoints.
    EXPECT_TRUE(config.clientSecret.isEmpty()) << "nothing is mixed in from the built-in options";
    EXPECT_EQ(config.tokenUri, QUrl(QStringLiteral("http://127.0.0.1:9/token")));
    EXPECT_EQ(config.authUri.host(), QStringLiteral("accounts.google.com")) << "default endpoint";
    EXPECT_EQ(config.identityToolkitUri,
              QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1")));
    EXPECT_EQ(config.source, qEnvironmentVariable("QUILLMARK_IDENTITY_CONFIG"));
}

TEST_F(IdentityConfigTest, TheEmulatorTakesTheIdentityPlatformEndpoints)
{
    qputenv("QUILLMARK_IDENTITY_CONFIG", write("[identity]\nclientId=c\n").toUtf8());
    // The emulator host goes in front of the Google host names over plain http, while the OAuth
    // token endpoint is left alone.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9099");
    const IdentityConfig config = IdentityConfig::load();
    EXPECT_EQ(config.identityToolkitUri,
              QUrl(QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com/v1")));
    EXPECT_EQ(config.secureTokenUri,
              QUrl(QStringLiteral("http://127.0.0.1:9099/securetoken.googleapis.com/v1/token")));
    EXPECT_EQ(config.tokenUri.host(), QStringLiteral("oauth2.googleapis.com")) << "Google's stay";
}

TEST_F(IdentityConfigTest, WithoutAFileTheBuiltInOptionsApply)
{
    // A path with no file behind it falls back to the built-in options and records no source.
    qputenv("QUILLMARK_IDENTITY_CONFIG", folder.filePath(QStringLiteral("missing.conf")).toUtf8());
    const IdentityConfig config = IdentityConfig::load();
    EXPECT_TRUE(config.source.isEmpty());
    EXPECT_EQ(config.clientId, IdentityConfig::builtIn().clientId);
}

} // namespace
