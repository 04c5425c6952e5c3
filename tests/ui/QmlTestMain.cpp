// The views' QML tests (qml/tst_*.qml), run against an AppState over the fakes. Each test file
// gets a fresh state (signed out, not onboarded) and sees its harness as `harness`.
#include "UiHarness.h"
#include "ui/orb/WebEngineSanitizerOptions.h"
#include "ui/orb/WebEngineSetup.h"
#include "ui/qml/UiTypes.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(Quillmark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

class Setup : public QObject {
    Q_OBJECT

public:
    Setup() { quillmark::orb::prepareWebEngine(); }

public slots:
    void applicationAvailable() { quillmark::ui::prepareUiProcess(); }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        // The engine asks for the state when a view first names it, after this.
        auto harness = std::make_unique<quillmark::testing::UiHarness>(false);
        quillmark::ui::provideAppState(&harness->state());
        engine->addImportPath(QString::fromLatin1(quillmark::ui::uiImportPath));
        engine->rootContext()->setContextProperty(QStringLiteral("harness"), harness.get());
        m_harnesses.push_back(std::move(harness));
    }
    void cleanupTestCase() { quillmark::ui::provideAppState(nullptr); }

private:
    // Kept to the end: an engine may still read its state while it goes.
    std::vector<std::unique_ptr<quillmark::testing::UiHarness>> m_harnesses;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml_tests, Setup)

#include "QmlTestMain.moc"
