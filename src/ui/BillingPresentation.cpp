/*
 * Turns an optional billing snapshot into the settings' credit text, plan label and website links.
 * Without a snapshot the account counts as a free plan with a $0.00 balance. isSubscribed decides
 * both the plan label and which links billingLinks offers, and every link address must pass
 * webAddress before it is handed out.
 */
#include "ui/BillingPresentation.h"

#include "wire/WebsiteAddress.h"

#include <cmath>

namespace quillmark::ui {

namespace {

/// A web address the desktop may open, or nothing.
std::optional<QUrl> webAddress(const QString& text)
{
    // StrictMode makes a malformed address parse as an invalid URL, so it is dropped here rather
    // than opened.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    // Every scheme but http and https is refused, file included.
    if (url.scheme() != QLatin1String("https") && url.scheme() != QLatin1String("http"))
        return std::nullopt;
    return url;
}

} // namespace

QString creditText(const std::optional<BillingInfo>& billing)
{
    // Examples: a balance of 5 gives "$5.00", and -3 or an infinite value gives "$0.00".
    double balance = billing ? billing->balanceUsd : 0.0;
    // Also turns -0 into 0, so the text never reads "$-0.00".
    if (!std::isfinite(balance) || !(balance > 0))
        balance = 0;
    return QStringLiteral("$") + QString::number(balance, 'f', 2);
}

bool isSubscribed(const std::optional<BillingInfo>& billing)
{
    return billing && billing->subscriptionActive;
}

QString planLabel(const std::optional<BillingInfo>& billing)
{
    if (isSubscribed(billing))
        return QStringLiteral("Subscribed");
    if (billing && billing->subscriptionStatus == QLatin1String("past_due"))
        return QStringLiteral("Payment due");
    return QStringLiteral("Free plan");
}

QList<BillingLink> billingLinks(const std::optional<BillingInfo>& billing)
{
    const QString account = billing ? billing->accountUrl : website::accountPage();
    QList<std::pair<QString, QString>> wanted;
    // The snapshot is dereferenced only in this branch, and isSubscribed is true only when a
    // snapshot exists.
    if (isSubscribed(billing)) {
        wanted = {{QStringLiteral("Top up"), billing->topupUrl},
                  {QStringLiteral("Manage on web"), account}};
    } else {
        wanted = {{QStringLiteral("Subscribe · $29/mo"), account}};
    }
    QList<BillingLink> links;
    // An address that fails webAddress drops its link, so the list can be shorter or empty; a
    // subscribed snapshot with an empty topupUrl offers only "Manage on web".
    for (const auto& [title, address] : wanted) {
        if (const auto url = webAddress(address))
            links.append({title, *url});
    }
    return links;
}

} // namespace quillmark::ui
