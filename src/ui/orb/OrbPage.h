#pragma once

#include <QString>

namespace quillmark::orb {

/// The orb's web page as the coordinator sees it: a place to evaluate script text. Results are
/// never read, so a call cannot fail in a way the caller could act on.
class OrbPage {
public:
    virtual ~OrbPage() = default;

    /// True while the view that shows the page exists.
    virtual bool isPresent() const = 0;
    /// Evaluates `script` in the page without waiting for it.
    virtual void runScript(const QString& script) = 0;
};

} // namespace quillmark::orb
