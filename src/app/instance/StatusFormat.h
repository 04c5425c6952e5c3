#pragma once

#include <QStringList>
#include <QVariant>
#include <QVariantMap>

namespace quillmark::instance {

/// The status interface's properties, in the order they are printed.
QStringList statusPropertyNames();

/// One property as plain, stable lines: `Name: value`; booleans as true/false; a text's line
/// breaks and backslashes escaped so that it stays on its line; the transcript as
/// `Transcript: N` followed by one `  role: text` line a row.
QStringList formatProperty(const QString& name, const QVariant& value);

/// Every known property of `properties`, in the fixed order; the ones missing are left out.
QStringList formatStatus(const QVariantMap& properties);

} // namespace quillmark::instance
