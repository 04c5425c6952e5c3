#pragma once

#include "Scenario.h"

#include <QHostAddress>
#include <QStringList>

#include <optional>

namespace quillmark::gateway {

struct GatewayOptions {
    QHostAddress host = QHostAddress::LocalHost;
    quint16 port = 8080; ///< 0 picks a free port
    QString path = QStringLiteral("/v1/stream");
    QByteArray token;          ///< the accepted bearer token, unless `dev`
    bool dev = false;          ///< accept any non-empty token, and serve the local sign-in pages
    quint16 signInPort = 8081; ///< the sign-in pages' port on 127.0.0.1; 0 picks a free one
    QString clientId = QStringLiteral("quillmark-dev.apps.googleusercontent.com");
    QString recordPath;
    Scenario scenario;
    bool live = false; ///< answer with the speech engines and the command agent
    QString modelFolder = QStringLiteral("/usr/share/pocketsphinx/model/en-us");

    /// Parses the command line (without the program name). On failure, `error` says why.
    static std::optional<GatewayOptions> parse(const QStringList& arguments, QString& error);
    static QString usage();
};

} // namespace quillmark::gateway
