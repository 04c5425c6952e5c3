#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

namespace quillmark {

/// The account's billing snapshot as the gateway last reported it. A value type that QML reads
/// by its properties; `currentPeriodEnd` reads as null there when the gateway gave none.
struct BillingInfo {
    Q_GADGET
    Q_PROPERTY(double balanceUsd MEMBER balanceUsd)
    Q_PROPERTY(bool subscriptionActive MEMBER subscriptionActive)
    Q_PROPERTY(QString subscriptionStatus MEMBER subscriptionStatus)
    Q_PROPERTY(QVariant currentPeriodEnd READ currentPeriodEndValue)
    Q_PROPERTY(bool hasCurrentPeriodEnd READ hasCurrentPeriodEnd)
    Q_PROPERTY(QString accountUrl MEMBER accountUrl)
    Q_PROPERTY(QString topupUrl MEMBER topupUrl)

public:
    double balanceUsd = 0;
    bool subscriptionActive = false;
    QString subscriptionStatus;
    std::optional<double> currentPeriodEnd;
    QString accountUrl;
    QString topupUrl;

    /// The period's end (seconds since the epoch), or a null variant.
    QVariant currentPeriodEndValue() const
    {
        return currentPeriodEnd ? QVariant(*currentPeriodEnd) : QVariant();
    }
    bool hasCurrentPeriodEnd() const { return currentPeriodEnd.has_value(); }

    bool operator==(const BillingInfo&) const = default;
};

} // namespace quillmark
