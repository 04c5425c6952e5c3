#pragma once

#include "core/BackendConnectionState.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

namespace quillmark::ui {

/// The rules the views follow, for QML: every number and text the views derive from the state
/// comes from here, so that QML only lays out and binds. Billing arguments are `AppState.billing`
/// (empty without a snapshot); connection arguments are `AppState.connection`.
class ViewRules final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    Q_INVOKABLE QList<qreal> levelMeterBarHeights(qreal level, int bars, bool active) const;
    Q_INVOKABLE qreal talkRingScale(qreal level, bool isListening) const;

    Q_INVOKABLE QString connectionLabel(const quillmark::BackendConnectionState& state) const;
    Q_INVOKABLE QString connectionColor(const quillmark::BackendConnectionState& state) const;
    Q_INVOKABLE bool connectionPulses(const quillmark::BackendConnectionState& state) const;

    Q_INVOKABLE QString trimmedDraft(const QString& draft) const;
    Q_INVOKABLE bool canSend(const QString& draft) const;

    Q_INVOKABLE QString creditText(const QVariant& billing) const;
    Q_INVOKABLE QString planLabel(const QVariant& billing) const;
    Q_INVOKABLE bool isSubscribed(const QVariant& billing) const;
    /// A list of {title, url} maps, in the order the settings show them.
    Q_INVOKABLE QVariantList billingLinks(const QVariant& billing) const;

    Q_INVOKABLE QString typedNoteLabel(const QString& label) const;
    Q_INVOKABLE QString footerEmail(const QString& email) const;
    Q_INVOKABLE QString talkTooltip(bool isListening, const QString& binding) const;
    Q_INVOKABLE QString composerPlaceholder(const QString& binding) const;
    Q_INVOKABLE QString emptyStateHint(const QString& binding) const;
    Q_INVOKABLE QStringList keycaps(const QString& binding) const;
    /// A key pressed while a shortcut is recorded (`Qt::Key` and `Qt::KeyboardModifiers` as a
    /// key event gives them) as portable text ("Ctrl+Alt+K"); empty while only modifiers are down.
    Q_INVOKABLE QString recordedShortcut(int key, int modifiers) const;
    Q_INVOKABLE QString memoryTooltip() const;
    Q_INVOKABLE QUrl websiteUrl() const;
    Q_INVOKABLE qreal headerLeadingPadding(bool showsWindowControls) const;
    Q_INVOKABLE qreal headerTopPadding(bool showsWindowControls) const;

    Q_INVOKABLE bool presentsOnboarding(bool isSignedIn, bool didOnboard) const;
};

} // namespace quillmark::ui
