#pragma once

#include "core/Failure.h"

#include <QString>

#include <optional>

namespace quillmark {

/// A key binding kept in the desktop's own keyboard settings, which runs a command.
class DesktopShortcutBinding {
public:
    virtual ~DesktopShortcutBinding() = default;

    /// Whether the running desktop takes such a binding from us.
    virtual bool available() = 0;
    /// Makes the binding of our own run `command` at `accelerator` (GTK form, "<Alt>space"),
    /// leaving the user's other bindings alone; binding again changes ours, never adds another.
    virtual std::optional<Failure> bind(const QString& accelerator, const QString& command) = 0;
    /// The accelerator our binding has, empty when there is none.
    virtual QString boundAccelerator() = 0;
};

} // namespace quillmark
