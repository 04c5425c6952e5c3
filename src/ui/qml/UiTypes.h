#pragma once

#include "core/AppState.h"
#include "core/ThemePreference.h"
#include "ui/TranscriptModel.h"
#include "wire/TypeFormat.h"

#include <QObject>
#include <QtQml/qqml.h>

class QQmlEngine;
class QJSEngine;

namespace quillmark::ui {

/// The one `AppState` the views read, reached in QML as the singleton `AppState`.
struct AppStateForeign {
    Q_GADGET
    QML_FOREIGN(quillmark::AppState)
    QML_NAMED_ELEMENT(AppState)
    QML_SINGLETON

public:
    /// The state given to `provideAppState`; the engine never owns it.
    static AppState* create(QQmlEngine* engine, QJSEngine* scriptEngine);
};

/// Names the state that every QML engine made afterwards shows. It must outlive those engines.
void provideAppState(AppState* state);

/// Process set-up before the first QML engine: the Basic controls style (the views draw their
/// own look) and the transcript's list model (`TranscriptModel { state: AppState }`).
void prepareUiProcess();

/// Where the module's QML files live in the resources, for an engine's import path.
inline constexpr const char* uiImportPath = "qrc:/";

} // namespace quillmark::ui
