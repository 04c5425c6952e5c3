/*
 * Works out the identity options: load tries configuration files in order, fromFile reads the
 * [identity] group of one file over the built-in values, and applyEmulator finally redirects the
 * two identity-platform endpoints when the emulator variable is set. The result is plain data
 * handed to the sign-in code.
 */
#include "backend/auth/IdentityConfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace quillmark {

namespace {

void applyEmulator(IdentityConfig& config)
{
    // The variable holds host:port; both endpoints are rebuilt under plain http with the service's
    // host name kept as the first path segment.
    const QString host = qEnvironmentVariable("FIREBASE_AUTH_EMULATOR_HOST");
    if (host.isEmpty())
        return;
    config.identityToolkitUri =
        QUrl(QStringLiteral("http://%1/identitytoolkit.googleapis.com/v1").arg(host));
    config.secureTokenUri =
        QUrl(QStringLiteral("http://%1/securetoken.googleapis.com/v1/token").arg(host));
}

} // namespace

IdentityConfig IdentityConfig::builtIn()
{
    IdentityConfig config;
    // These values come from macros fixed when the program is built.
    config.apiKey = QStringLiteral(QUILLMARK_IDENTITY_API_KEY);
    config.projectId = QStringLiteral(QUILLMARK_IDENTITY_PROJECT_ID);
    config.appId = QStringLiteral(QUILLMARK_IDENTITY_APP_ID);
    config.senderId = QStringLiteral(QUILLMARK_IDENTITY_SENDER_ID);
    config.bucket = QStringLiteral(QUILLMARK_IDENTITY_BUCKET);
    config.bundleId = QStringLiteral(QUILLMARK_IDENTITY_BUNDLE_ID);
    config.clientId = QStringLiteral(QUILLMARK_IDENTITY_CLIENT_ID);
    config.clientSecret = QStringLiteral(QUILLMARK_IDENTITY_CLIENT_SECRET);
    config.authUri = QUrl(QStringLiteral("https://accounts.google.com/o/oauth2/v2/auth"));
    config.tokenUri = QUrl(QStringLiteral("https://oauth2.googleapis.com/token"));
    config.identityToolkitUri = QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1"));
    config.secureTokenUri = QUrl(QStringLiteral("https://securetoken.googleapis.com/v1/token"));
    return config;
}

std::optional<IdentityConfig> IdentityConfig::fromFile(const QString& path)
{
    // An unreadable or malformed file yields nothing, so load goes on to the next candidate.
    if (!QFileInfo(path).isReadable())
        return std::nullopt;
    QSettings file(path, QSettings::IniFormat);
    if (file.status() != QSettings::NoError)
        return std::nullopt;
    file.beginGroup(QStringLiteral("identity"));
    IdentityConfig config = builtIn();
    // A file replaces the built-in options as a whole; only the endpoints keep their defaults.
    const auto text = [&](const char* key) {
        return file.value(QString::fromLatin1(key)).toString();
    };
    const auto url = [&](const char* key, const QUrl& fallback) {
        const QString value = text(key);
        return value.isEmpty() ? fallback : QUrl(value);
    };
    // A key missing from the file becomes empty rather than keeping the built-in value; an empty
    // clientId, for example, makes sign-in fail at once as not configured.
    config.apiKey = text("apiKey");
    config.projectId = text("projectId");
    config.appId = text("appId");
    config.senderId = text("senderId");
    config.bucket = text("bucket");
    config.bundleId = text("bundleId");
    config.clientId = text("clientId");
    config.clientSecret = text("clientSecret");
    // Example: no tokenUri key, or an empty one, keeps the default token endpoint.
    config.authUri = url("authUri", config.authUri);
    config.tokenUri = url("tokenUri", config.tokenUri);
    config.identityToolkitUri = url("identityToolkitUri", config.identityToolkitUri);
    config.secureTokenUri = url("secureTokenUri", config.secureTokenUri);
    config.source = path;
    return config;
}

IdentityConfig IdentityConfig::load()
{
    QStringList candidates;
    // An explicit path is the only candidate: if it cannot be read, the built-in options are used
    // and the standard locations are never searched.
    if (const QString explicitPath = qEnvironmentVariable("QUILLMARK_IDENTITY_CONFIG");
        !explicitPath.isEmpty())
        candidates << explicitPath;
    else {
        candidates << QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                          QStringLiteral("/Quillmark/identity.conf");
        candidates << QDir(QCoreApplication::applicationDirPath())
                          .filePath(QStringLiteral("../share/quillmark/identity.conf"));
    }
    IdentityConfig config = builtIn();
    // The first file that reads wins; later candidates are not looked at.
    for (const QString& candidate : candidates) {
        if (std::optional<IdentityConfig> found = fromFile(candidate)) {
            config = *found;
            break;
        }
    }
    // Applied last, so the emulator overrides endpoints a file set as well.
    applyEmulator(config);
    return config;
}

} // namespace quillmark
