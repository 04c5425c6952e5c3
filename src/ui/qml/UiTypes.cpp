#include "UiTypes.h"

#include <QJSEngine>
#include <QQuickStyle>
#include <QtQml/qqml.h>

namespace quillmark::ui {

namespace {
AppState* g_state = nullptr;
} // namespace

AppState* AppStateForeign::create(QQmlEngine*, QJSEngine*)
{
    Q_ASSERT_X(g_state, "AppState", "provideAppState() must run before the views load");
    QJSEngine::setObjectOwnership(g_state, QJSEngine::CppOwnership);
    return g_state;
}

void provideAppState(AppState* state)
{
    g_state = state;
}

void prepareUiProcess()
{
    QQuickStyle::setStyle(QStringLiteral("Basic"));
    // Registered here: Qt 6.4's type registrar cannot register a foreign type whose
    // meta-object it has not been shown.
    qmlRegisterType<TranscriptModel>("Quillmark.Ui", 1, 0, "TranscriptModel");
}

} // namespace quillmark::ui
