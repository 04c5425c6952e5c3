/*
 * Reports the desktop's icon size from whichever source exists. The constructor looks for GNOME's
 * desktop-icons schema once and holds a GSettings object only if that schema has the "icon-size"
 * key. read() then answers synchronously from it. Without it, read() asks xfconf over D-Bus and
 * answers later, from the reply. A missing bus, an error or a timeout answers nothing.
 */
#include "ui/orb/LiveDesktopIconSize.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>

// GLib's headers name a member "signals", which Qt defines as a macro.
// clang-format off
#undef signals
#include <gio/gio.h>
// Restores Qt's macro, so the signals keyword in Qt and in this code's headers still works after
// gio.h.
#define signals Q_SIGNALS
// clang-format on

namespace quillmark::orb {

namespace {

constexpr char gnomeSchema[] = "org.gnome.shell.extensions.ding";
constexpr char gnomeKey[] = "icon-size";

std::optional<double> positiveNumber(const QVariant& value)
{
    bool ok = false;
    const double number = value.toDouble(&ok);
    if (!ok || value.typeId() == QMetaType::QString || value.typeId() == QMetaType::Bool)
        return std::nullopt;
    return number;
}

} // namespace

LiveDesktopIconSize::LiveDesktopIconSize(const QDBusConnection& bus) : m_bus(bus)
{
    // The schema is looked up first because g_settings_new aborts on an unknown schema. The TRUE
    // makes the lookup search the parent sources too.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    GSettingsSchema* schema =
        source ? g_settings_schema_source_lookup(source, gnomeSchema, TRUE) : nullptr;
    if (!schema)
        return;
    // The key is checked as well, since reading a key the schema lacks is also fatal in GSettings.
    if (g_settings_schema_has_key(schema, gnomeKey))
        m_gnomeDesktopIcons = g_settings_new_full(schema, nullptr, nullptr);
    // The GSettings object holds its own reference to the schema, so this lookup's reference can
    // go.
    g_settings_schema_unref(schema);
}

LiveDesktopIconSize::~LiveDesktopIconSize()
{
    if (m_gnomeDesktopIcons)
        g_object_unref(m_gnomeDesktopIcons);
}

std::optional<double> LiveDesktopIconSize::gnomeIconSize(const QString& name)
{
    // Maps each name in the table to its pixel size, so "standard" gives 64. Any other name,
    // including an empty one, gives nothing.
    if (name == u"tiny")
        return 36.0;
    if (name == u"small")
        return 48.0;
    if (name == u"standard")
        return 64.0;
    if (name == u"large")
        return 96.0;
    return std::nullopt;
}

void LiveDesktopIconSize::read(std::function<void(std::optional<double>)> answer)
{
    if (m_gnomeDesktopIcons) {
        // g_settings_get_string returns a newly allocated copy, which is freed once it has been
        // turned into a QString.
        gchar* name = g_settings_get_string(m_gnomeDesktopIcons, gnomeKey);
        const QString text = QString::fromUtf8(name);
        g_free(name);
        answer(gnomeIconSize(text));
        return;
    }
    if (!m_bus.isConnected()) {
        answer(std::nullopt);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("/org/xfce/Xfconf"),
        QStringLiteral("org.xfce.Xfconf"), QStringLiteral("GetProperty"));
    call << QStringLiteral("xfce4-desktop") << QStringLiteral("/desktop-icons/icon-size");
    // Only a running Xfce desktop answers; no other is made to start xfconfd.
    call.setAutoStartService(false);
    // The watcher is a child of this object, so destroying the reader also destroys any pending
    // watcher and its answer is never called. An unanswered call ends after busTimeoutMs, with an
    // error.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, busTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [watcher, answer = std::move(answer)] {
                // deleteLater is used because the watcher is still emitting finished at this
                // point.
                watcher->deleteLater();
                const QDBusPendingReply<QDBusVariant> reply = *watcher;
                // Any failure, such as no xfconfd running, an unknown property or the timeout,
                // answers nothing.
                if (reply.isError()) {
                    answer(std::nullopt);
                    return;
                }
                // The value inside the QDBusVariant is unwrapped, so an int 64 gives 64.0.
                answer(positiveNumber(reply.value().variant()));
            });
}

} // namespace quillmark::orb
