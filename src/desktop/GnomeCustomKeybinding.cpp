// GLib's headers use "signals" as a member name; Qt's keyword macro must not meet them.
#pragma push_macro("signals")
#undef signals
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>
#pragma pop_macro("signals")

#include "desktop/GnomeCustomKeybinding.h"

#include <QStringList>

#include <algorithm>
#include <memory>
#include <vector>

namespace quillmark {

namespace {

// Lets SettingsPtr drop its GSettings reference on every return path.
struct ObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using SettingsPtr = std::unique_ptr<GSettings, ObjectUnref>;

// Only whether the schema exists matters. It is looked up recursively in the default source and
// its reference is released at once. No default source counts as not installed.
bool schemaInstalled(const QString& id)
{
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source)
        return false;
    GSettingsSchema* schema =
        g_settings_schema_source_lookup(source, id.toUtf8().constData(), TRUE);
    if (!schema)
        return false;
    g_settings_schema_unref(schema);
    return true;
}

// Callers check schemaInstalled first. g_settings_new_full keeps its own reference to the schema,
// so ours is released. A null backend means GLib's default backend, and a null path suits a schema
// with a fixed path.
SettingsPtr settings(const QString& schema, GSettingsBackend* backend, const char* path = nullptr)
{
    GSettingsSchema* found = g_settings_schema_source_lookup(g_settings_schema_source_get_default(),
                                                             schema.toUtf8().constData(), TRUE);
    SettingsPtr opened(g_settings_new_full(found, backend, path));
    g_settings_schema_unref(found);
    return opened;
}

// Copies the strv into a QStringList and frees the GLib array. A null array gives an empty list.
QStringList readList(GSettings* list)
{
    QStringList paths;
    gchar** strv = g_settings_get_strv(list, "custom-keybindings");
    for (gchar** entry = strv; entry && *entry; ++entry)
        paths << QString::fromUtf8(*entry);
    g_strfreev(strv);
    return paths;
}

} // namespace

GnomeCustomKeybinding::GnomeCustomKeybinding(QString currentDesktop, const QString& keyfile)
    : m_currentDesktop(std::move(currentDesktop))
{
    // Only a non-empty keyfile gets a keyfile backend rooted at /. Every GSettings opened here
    // uses that backend, and the destructor releases it.
    if (!keyfile.isEmpty())
        m_backend = g_keyfile_settings_backend_new(keyfile.toUtf8().constData(), "/", nullptr);
}

GnomeCustomKeybinding::~GnomeCustomKeybinding()
{
    if (m_backend)
        g_object_unref(m_backend);
}

bool GnomeCustomKeybinding::available()
{
    // A colon-separated list such as ubuntu:GNOME counts when any entry is GNOME, in any case.
    const QStringList desktops = m_currentDesktop.split(u':', Qt::SkipEmptyParts);
    const bool gnome = std::any_of(desktops.begin(), desktops.end(), [](const QString& name) {
        return name.compare(QStringLiteral("GNOME"), Qt::CaseInsensitive) == 0;
    });
    return gnome && schemaInstalled(listSchema()) && schemaInstalled(bindingSchema());
}

std::optional<Failure> GnomeCustomKeybinding::bind(const QString& accelerator,
                                                   const QString& command)
{
    if (!schemaInstalled(listSchema()) || !schemaInstalled(bindingSchema()))
        return Failure{QStringLiteral("GNOME's keyboard settings are not installed.")};
    const QByteArray path = bindingPath().toUtf8();

    // Our own entry first, so that the list never names a binding without its keys.
    SettingsPtr ours = settings(bindingSchema(), m_backend, path.constData());
    if (!g_settings_is_writable(ours.get(), "binding"))
        return Failure{QStringLiteral("the keyboard settings cannot be changed.")};
    // Writes are held until apply, so the name, command and keys land together.
    g_settings_delay(ours.get());
    g_settings_set_string(ours.get(), "name", bindingName().toUtf8().constData());
    g_settings_set_string(ours.get(), "command", command.toUtf8().constData());
    g_settings_set_string(ours.get(), "binding", accelerator.toUtf8().constData());
    g_settings_apply(ours.get());

    SettingsPtr list = settings(listSchema(), m_backend);
    QStringList paths = readList(list.get());
    // Our path is added only when missing, so binding again changes the keys without adding a
    // second entry. utf8 owns the bytes that strv points into and outlives the set call. The array
    // ends with the null that GLib expects.
    if (!paths.contains(bindingPath())) {
        paths << bindingPath();
        std::vector<QByteArray> utf8;
        for (const QString& entry : paths)
            utf8.push_back(entry.toUtf8());
        std::vector<const gchar*> strv;
        for (const QByteArray& entry : utf8)
            strv.push_back(entry.constData());
        strv.push_back(nullptr);
        if (!g_settings_set_strv(list.get(), "custom-keybindings", strv.data()))
            return Failure{QStringLiteral("the keyboard settings cannot be changed.")};
    }
    // Flushes pending writes to the backend before success is reported.
    g_settings_sync();
    return std::nullopt;
}

QString GnomeCustomKeybinding::boundAccelerator()
{
    if (!schemaInstalled(listSchema()) || !schemaInstalled(bindingSchema()))
        return {};
    SettingsPtr list = settings(listSchema(), m_backend);
    // An entry that is not in the list counts as unbound, whatever keys its own path still holds.
    if (!readList(list.get()).contains(bindingPath()))
        return {};
    const QByteArray path = bindingPath().toUtf8();
    SettingsPtr ours = settings(bindingSchema(), m_backend, path.constData());
    // The returned string is a copy that must be freed with g_free.
    gchar* binding = g_settings_get_string(ours.get(), "binding");
    const QString accelerator = QString::fromUtf8(binding);
    g_free(binding);
    return accelerator;
}

} // namespace quillmark
