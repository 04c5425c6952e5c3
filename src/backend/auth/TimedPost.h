#pragma once

#include "core/Scheduler.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

#include <chrono>
#include <functional>

namespace quillmark {

/// How long any request to the identity services may take; Qt sets no limit of its own.
inline constexpr std::chrono::seconds identityRequestTimeout{30};

/// The failure text of an identity request that got no answer in time.
QString identityTimeoutText();

/// Posts `body` to `request`, bounded by `identityRequestTimeout` on `scheduler`. `done` runs
/// once, on the main thread, with the finished reply and whether it was aborted for taking too
/// long; the reply is deleted after `done` returns. Returns the reply, which the caller may abort
/// (`done` then runs with it as well).
QNetworkReply* postWithTimeout(QNetworkAccessManager& network, Scheduler& scheduler,
                               const QNetworkRequest& request, const QByteArray& body,
                               std::function<void(QNetworkReply* reply, bool timedOut)> done);

} // namespace quillmark
