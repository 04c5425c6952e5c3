import QtQuick
import QtWebEngine

// The orb's page in a transparent web view. It shows only once the page has loaded; a failed
// load shows nothing (no error page), and a lost renderer is replaced a few times.
WebEngineView {
    id: view

    property url pageUrl
    property bool ready: false
    property bool failed: false
    property int restarts: 0

    url: pageUrl
    backgroundColor: "transparent"
    opacity: ready ? 1 : 0
    activeFocusOnPress: false
    settings.errorPageEnabled: false
    settings.showScrollBars: false
    settings.focusOnNavigationEnabled: false
    settings.localContentCanAccessRemoteUrls: false
    settings.javascriptCanOpenWindows: false
    settings.javascriptCanAccessClipboard: false

    Behavior on opacity {
        NumberAnimation { duration: 150 }
    }

    onLoadingChanged: function (request) {
        if (request.status === WebEngineView.LoadStartedStatus) {
            ready = false
            failed = false
        } else if (request.status === WebEngineView.LoadSucceededStatus) {
            ready = true
            restarts = 0
        } else if (request.status === WebEngineView.LoadFailedStatus) {
            ready = false
            failed = true
        }
    }

    onRenderProcessTerminated: function (status, exitCode) {
        ready = false
        if (restarts < 3) {
            restarts += 1
            restart.start()
        } else {
            failed = true
        }
    }

    Timer {
        id: restart
        interval: 1000
        onTriggered: view.reload()
    }
}
