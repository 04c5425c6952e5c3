#pragma once

#include <QString>

#include <optional>

namespace quillmark {

/// The account's billing snapshot as the gateway last reported it.
struct BillingInfo {
    double balanceUsd = 0;
    bool subscriptionActive = false;
    QString subscriptionStatus;
    std::optional<double> currentPeriodEnd;
    QString accountUrl;
    QString topupUrl;

    bool operator==(const BillingInfo&) const = default;
};

} // namespace quillmark
