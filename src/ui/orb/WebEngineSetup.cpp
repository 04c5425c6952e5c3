/*
 * Sets the environment variables and the Qt attribute that WebEngine reads, then initialises it.
 */
#include "ui/orb/WebEngineSetup.h"

#include "ui/orb/WebEngineFlags.h"

#include <QCoreApplication>
#include <QtWebEngineQuick/qtwebenginequickglobal.h>

#include <unistd.h>

namespace quillmark::orb {

void prepareWebEngine()
{
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS",
            chromiumFlagsForOrbs(qgetenv("QTWEBENGINE_CHROMIUM_FLAGS")));
    // A QTWEBENGINE_DISABLE_SANDBOX the user already set, whatever its value, is left as it is.
    if (::geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QtWebEngineQuick::initialize();
}

} // namespace quillmark::orb
