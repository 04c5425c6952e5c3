/*
 * Sends a POST and arms a scheduler timer that aborts it after identityRequestTimeout. The reply's
 * finished signal, which also fires after an abort, cancels the timer and schedules the reply's
 * deletion. It then tells done whether the time-out ended the request.
 */
#include "backend/auth/TimedPost.h"

#include <memory>

namespace quillmark {

QString identityTimeoutText()
{
    return QStringLiteral("The identity service did not answer within %1 seconds.")
        .arg(identityRequestTimeout.count());
}

QNetworkReply* postWithTimeout(QNetworkAccessManager& network, Scheduler& scheduler,
                               const QNetworkRequest& request, const QByteArray& body,
                               std::function<void(QNetworkReply* reply, bool timedOut)> done)
{
    QNetworkReply* reply = network.post(request, body);
    // The flag is shared by the timer callback and the finished handler; it is set before abort(),
    // so the handler sees true.
    auto timedOut = std::make_shared<bool>(false);
    // The timer lives as long as the connection below, that is as long as the reply.
    auto timer = std::make_shared<Timer>(scheduler.after(identityRequestTimeout, [reply, timedOut] {
        *timedOut = true;
        reply->abort(); // finishes the reply
    }));
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [reply, timedOut, timer, done = std::move(done)] {
                         // Cancelling keeps the time-out from aborting a reply that has already
                         // finished.
                         timer->cancel();
                         // Deferred deletion keeps the reply valid while done reads it.
                         reply->deleteLater();
                         done(reply, *timedOut);
                     });
    return reply;
}

} // namespace quillmark
