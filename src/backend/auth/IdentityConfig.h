#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace quillmark {

/// The identity options: the identity platform project and the Google OAuth client of the
/// installed application, and every endpoint (so tests and development can use local servers).
struct IdentityConfig {
    QString apiKey;
    QString projectId;
    QString appId;
    QString senderId;
    QString bucket;
    QString bundleId;
    QString clientId;
    QString clientSecret; ///< Google issues one to installed applications; not treated as a secret
    QUrl authUri;
    QUrl tokenUri;
    QUrl identityToolkitUri; ///< base of accounts:signInWithIdp
    QUrl secureTokenUri;     ///< the token refresh endpoint

    /// The options in effect: the file `identity.conf` (group [identity]) at the path in
    /// QUILLMARK_IDENTITY_CONFIG, else in $XDG_CONFIG_HOME/Quillmark/, else beside the installed
    /// program's data; else the built-in options (build settings). The four endpoints default to
    /// Google's; FIREBASE_AUTH_EMULATOR_HOST=host:port points the two identity-platform ones at
    /// the emulator.
    static IdentityConfig load();
    /// The options in one file, over the defaults; nothing when it cannot be read.
    static std::optional<IdentityConfig> fromFile(const QString& path);
    /// The built-in options with the default endpoints.
    static IdentityConfig builtIn();

    /// Where `load` found its file, or empty for the built-in options.
    QString source;
};

} // namespace quillmark
