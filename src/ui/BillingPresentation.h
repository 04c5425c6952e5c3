#pragma once

#include "wire/BillingInfo.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace quillmark::ui {

/// The balance as the settings show it: "$" and two decimals; no snapshot, a negative balance and
/// anything not a finite number show as $0.00.
QString creditText(const std::optional<BillingInfo>& billing);

/// Whether the account counts as subscribed: a snapshot says the subscription is active.
bool isSubscribed(const std::optional<BillingInfo>& billing);

/// "Subscribed", "Payment due" (status exactly "past_due") or "Free plan".
QString planLabel(const std::optional<BillingInfo>& billing);

/// One of the settings' links to the product website.
struct BillingLink {
    QString title;
    QUrl url;
    bool operator==(const BillingLink&) const = default;
};

/// The links the settings offer, in order: "Top up" and "Manage on web" when subscribed, else
/// "Subscribe · $29/mo". The addresses come from the snapshot, or the website's own pages without
/// one. Only web addresses (http or https, with a host) are offered: anything else the gateway
/// names is left out rather than handed to the desktop to open.
QList<BillingLink> billingLinks(const std::optional<BillingInfo>& billing);

} // namespace quillmark::ui
