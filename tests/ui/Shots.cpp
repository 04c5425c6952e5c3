// quillmark-shots OUTDIR: renders the panel, settings and onboarding on an AppState over fakes
// with fixed content, at device pixel ratio 1, light and dark, into PNG files.
#include "UiHarness.h"
#include "ui/orb/WebEngineSanitizerOptions.h"
#include "ui/orb/WebEngineSetup.h"
#include "ui/qml/UiTypes.h"

#include <QAbstractAnimation>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include <cstdio>
#include <functional>
#include <memory>

// The static Quillmark.Ui and orb QML plugins are imported so the engine finds their modules
// without plugin files on disk.
Q_IMPORT_QML_PLUGIN(Quillmark_UiPlugin)
Q_IMPORT_QML_PLUGIN(Quillmark_OrbPlugin)

namespace {

using quillmark::AppState;
using quillmark::ThemePreference;
using quillmark::testing::UiHarness;

/// One view in a window of its own size; the window's colour is the sheet's material so that the
/// panel's translucent background sits on what the program shows.
constexpr char frame[] = R"(
import QtQuick
import QtQuick.Window
import Quillmark.Ui

Window {
    id: window
    property string view
    property var setUp: function (item) {}
    width: 360
    height: view === "settings" ? 520 : view === "onboarding" ? 580 : 640
    color: Theme.colors.popoverMaterial

    Loader {
        id: loader
        anchors.fill: parent
        sourceComponent: window.view === "settings" ? settings
                       : window.view === "onboarding" ? onboarding : panel
        onLoaded: window.setUp(item)
    }
    Component { id: panel; MenuBarContentView { showsWindowControls: false } }
    Component { id: settings; SettingsView {} }
    Component { id: onboarding; OnboardingView {} }
}
)";

/// The animations' clock, moved by hand: every shot shows its animations at the same moment,
/// however fast the machine draws.
class ManualAnimationClock final : public QAnimationDriver {
public:
    // The reported time is only what `step` added, never the wall clock, so animations move only
    // when `step` is called.
    qint64 elapsed() const override { return m_elapsed; }
    void step(qint64 ms)
    {
        m_elapsed += ms;
        // advance() makes every running animation catch up to the new elapsed time.
        advance();
    }

private:
    qint64 m_elapsed = 0;
};

/// Lets the window lay out and its animations run to their end (a second on the animations'
/// clock, in frames of 16 ms), then keeps drawing frames until no layout is pending and the view
/// fills the window: a layout may ask for another once it has run.
bool settle(ManualAnimationClock& clock, QQuickWindow* window, const QQuickItem* view)
{
    // 64 steps of 16 ms are 1024 ms on the animations' clock; events are processed between steps
    // so bindings and loaders react in between.
    for (int step = 0; step < 64; ++step) {
        QCoreApplication::processEvents();
        clock.step(16);
    }
    int settledFrames = 0;
    // Needs two laid-out frames in a row, and any frame that is not resets the count; at most 600
    // tries, each waiting up to 100 ms for a polish.
    for (int tries = 0; tries < 600 && settledFrames < 2; ++tries) {
        QQuickTest::qWaitForPolish(window, 100);
        QCoreApplication::processEvents();
        clock.step(16);
        // A null view never counts as laid out, so `settle` then returns false; for a 360 × 640
        // window the view must measure 360 × 640 too.
        const bool laidOut = !QQuickTest::qIsPolishScheduled(window) && view &&
                             qFuzzyCompare(view->width(), qreal(window->width())) &&
                             qFuzzyCompare(view->height(), qreal(window->height()));
        settledFrames = laidOut ? settledFrames + 1 : 0;
    }
    return settledFrames >= 2;
}

bool shoot(QQmlEngine& engine, ManualAnimationClock& clock, const QString& view,
           const std::function<void(QQuickItem*)>& setUp,
           const std::function<void(QQuickItem*)>& laidOut, const QString& path)
{
    QQmlComponent component(&engine);
    // The URL names the component in error messages and serves as base for relative URLs; the QML
    // itself comes from `frame`.
    component.setData(frame, QUrl(QStringLiteral("qrc:/shots/Frame.qml")));
    if (!component.isReady()) {
        std::fprintf(stderr, "%s\n", qPrintable(component.errorString()));
        return false;
    }
    // `view` is set between beginCreate and completeCreate, so the Loader's `sourceComponent`
    // binding sees the right view from its first evaluation instead of loading the panel first;
    // the unique_ptr deletes the window on every return.
    std::unique_ptr<QObject> object(component.beginCreate(engine.rootContext()));
    auto* window = qobject_cast<QQuickWindow*>(object.get());
    window->setProperty("view", view);
    component.completeCreate();
    // The Loader is the only item child of the window's content item, so it is the first.
    auto* loader = window->contentItem()->childItems().value(0);
    // `setUp` runs before the window is shown, so what it sets is in place for the first frame.
    if (setUp && loader)
        setUp(loader->property("item").value<QQuickItem*>());
    window->show();
    const auto* item = loader ? loader->property("item").value<QQuickItem*>() : nullptr;
    if (!settle(clock, window, item)) {
        std::fprintf(stderr, "%s: the view did not finish its layout\n", qPrintable(path));
        return false;
    }
    if (laidOut) {
        // `laidOut` acts on the settled view (scrolling, say), so a second settle lets that layout
        // and its animations finish before the grab.
        laidOut(const_cast<QQuickItem*>(item));
        if (!settle(clock, window, item)) {
            std::fprintf(stderr, "%s: the view did not finish its layout\n", qPrintable(path));
            return false;
        }
    }
    const QImage image = window->grabWindow();
    window->hide();
    // save picks the PNG format from the file name's suffix.
    if (image.isNull() || !image.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        return false;
    }
    // Prints, e.g., "OUTDIR/panel-empty-light.png 360x640".
    std::printf("%s %dx%d\n", qPrintable(path), image.width(), image.height());
    return true;
}

/// The conversation every signed-in shot starts from: a spoken turn with its reply, two typed
/// notes (the first unfolded) and a turn still being heard.
void converse(UiHarness& h)
{
    AppState& state = h.state();
    // runPending after each state change runs what the state queued before the next server event
    // arrives.
    state.startListening();
    h.runPending();
    h.event(
        QStringLiteral(R"({"type":"transcript","text":"Can you draft a reply to Sam about moving )"
                       R"(Thursday's review to Friday morning?","final":true})"));
    state.stopListening();
    h.runPending();
    h.event(QStringLiteral(R"({"type":"assistant_text","text":"Sure. I've written a short, )"
                           R"(friendly reply and typed it into your mail window."})"));
    h.event(QStringLiteral(
        R"({"type":"type","label":"a reply to Sam","format":"plaintext","text":"Hi Sam,\n\n)"
        R"(Could we move Thursday's review to Friday at 10? Happy to keep it short.\n\nThanks!"})"));
    h.event(QStringLiteral(R"({"type":"type","format":"markdown","text":"- Review moved to )"
                           R"(Friday 10:00\n- Agenda unchanged"})"));
    // Completes every pending injection, so both notes show as typed.
    h.finishTyping();
    // Only the first typed row is unfolded; the loop stops there.
    for (const auto& row : state.transcript()) {
        if (row.kind == quillmark::TranscriptEntry::Kind::typed) {
            state.toggleTypedNote(row.id);
            break;
        }
    }
    // The last turn stays open: a non-final transcript and a level of 0.45, with no stopListening
    // after it.
    state.startListening();
    h.runPending();
    h.event(QStringLiteral(
        R"({"type":"transcript","text":"And put it in my calendar","final":false})"));
    h.level(0.45);
}

} // namespace

int main(int argc, char** argv)
{
    // Set before the QGuiApplication exists, so shots come out at device pixel ratio 1 and a 360 ×
    // 640 window gives a 360 × 640 image.
    qputenv("QT_ENABLE_HIGHDPI_SCALING", "0");
    qputenv("QT_SCALE_FACTOR", "1");
    // The software renderer is used unless the caller chose a backend.
    if (qEnvironmentVariableIsEmpty("QT_QUICK_BACKEND"))
        qputenv("QT_QUICK_BACKEND", "software");
    quillmark::orb::prepareWebEngine();
    QGuiApplication app(argc, argv);
    // argc is checked after the application is made, since QGuiApplication takes the Qt options it
    // knows out of argc and argv.
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillmark-shots OUTDIR\n");
        return 2;
    }
    const QDir out(QString::fromLocal8Bit(argv[1]));
    // mkpath also succeeds when the folder already exists.
    if (!QDir().mkpath(out.path())) {
        std::fprintf(stderr, "cannot make %s\n", argv[1]);
        return 1;
    }
    quillmark::ui::prepareUiProcess();
    ManualAnimationClock clock;
    // From here on every animation in the program runs on this clock.
    clock.install();

    // One failed shot sets `ok` false but the others still run, so every failure is reported and
    // the exit code is 1.
    bool ok = true;
    for (const auto& [scheme, preference] :
         {std::pair{QStringLiteral("light"), ThemePreference::light},
          std::pair{QStringLiteral("dark"), ThemePreference::dark}}) {
        // In the dark pass, `file("panel-empty")` gives OUTDIR/panel-empty-dark.png.
        const auto file = [&](const char* name) {
            return out.filePath(QStringLiteral("%1-%2.png").arg(QLatin1String(name), scheme));
        };
        // Each scene gets a fresh state and engine, so nothing carries over between them.
        const auto scene = [&](const char* name, const QString& view,
                               const std::function<void(UiHarness&)>& prepare,
                               const std::function<void(QQuickItem*)>& setUp = {},
                               const std::function<void(QQuickItem*)>& laidOut = {}) {
            // `true` marks the harness as onboarded.
            UiHarness harness(true);
            harness.state().setThemePreference(preference);
            prepare(harness);
            // Provided before the engine exists so views find the state when they first name it;
            // the engine, declared after the harness, is destroyed first at the end of the scene.
            quillmark::ui::provideAppState(&harness.state());
            QQmlEngine engine;
            engine.addImportPath(QString::fromLatin1(quillmark::ui::uiImportPath));
            // `shoot` comes before `&& ok`, so it runs even when an earlier scene failed.
            ok = shoot(engine, clock, view, setUp, laidOut, file(name)) && ok;
        };
        const auto signedIn = [](UiHarness& h) {
            h.signIn(QStringLiteral("ada.lovelace@example.com"));
            h.connection(QStringLiteral("connected"));
        };
        scene("panel-signed-in", QStringLiteral("panel"), [&](UiHarness& h) {
            signedIn(h);
            converse(h);
        });
        scene("panel-empty", QStringLiteral("panel"), signedIn);
        scene("panel-speaker-warning", QStringLiteral("panel"), [&](UiHarness& h) {
            signedIn(h);
            h.setSpeakerMuted(true);
        });
        scene("settings-billing", QStringLiteral("settings"), [&](UiHarness& h) {
            signedIn(h);
            h.event(
                QStringLiteral(R"({"type":"billing","balanceUsd":12.5,"subscriptionActive":true,)"
                               R"("subscriptionStatus":"active",)"
                               R"("accountUrl":"https://quillmark.app/account",)"
                               R"("topupUrl":"https://quillmark.app/topup"})"));
        });
        scene("settings-no-billing", QStringLiteral("settings"), signedIn);
        // Scrolled to its end: the shortcut row, with another program holding Alt+Space.
        scene(
            "settings-shortcut", QStringLiteral("settings"),
            [&](UiHarness& h) {
                signedIn(h);
                h.setHotkeyTaken(true);
            },
            {},
            [](QQuickItem* item) {
                // If no item has that objectName, the shot is taken unscrolled; contentY =
                // contentHeight − height puts the list at its end.
                auto* scroller = item->findChild<QQuickItem*>(QStringLiteral("settingsScroller"));
                if (scroller)
                    scroller->setProperty("contentY", scroller->property("contentHeight").toReal() -
                                                          scroller->height());
            });
        scene("onboarding-1", QStringLiteral("onboarding"), signedIn);
        scene("onboarding-2", QStringLiteral("onboarding"), signedIn,
              [](QQuickItem* item) { item->setProperty("step", 1); });
        // No preparation: the harness never signs in.
        scene("signed-out", QStringLiteral("panel"), [](UiHarness&) {});
    }
    // Cleared only after every scene's harness is gone.
    quillmark::ui::provideAppState(nullptr);
    return ok ? 0 : 1;
}
