// The views' QML tests (tst_*.qml beside this file, in qml/), run against an AppState over the
// fakes. Each test file's engine sees the same state, and the harness as `harness`.
#include "UiHarness.h"
#include "ui/orb/WebEngineSetup.h"
#include "ui/qml/UiTypes.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(Quillmark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

class Setup : public QObject {
    Q_OBJECT

public:
    Setup() { quillmark::orb::prepareWebEngine(); }

public slots:
    void applicationAvailable()
    {
        quillmark::ui::prepareUiProcess();
        m_harness = std::make_unique<quillmark::testing::UiHarness>(false);
        quillmark::ui::provideAppState(&m_harness->state());
    }
    void qmlEngineAvailable(QQmlEngine* engine)
    {
        engine->addImportPath(QString::fromLatin1(quillmark::ui::uiImportPath));
        engine->rootContext()->setContextProperty(QStringLiteral("harness"), m_harness.get());
    }
    void cleanupTestCase()
    {
        quillmark::ui::provideAppState(nullptr);
        m_harness.reset();
    }

private:
    std::unique_ptr<quillmark::testing::UiHarness> m_harness;
};

QUICK_TEST_MAIN_WITH_SETUP(ui_qml_tests, Setup)

#include "QmlTestMain.moc"
