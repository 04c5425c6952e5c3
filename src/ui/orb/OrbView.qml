import QtQuick
import QtQuick.Window
import Quillmark.Orb

// The orb: a glowing sphere driven by the microphone level, the agent's speech level and its
// activity. A still orb drawn by Qt Quick shows at once; the live page in a web view is made only
// once the orb is visible and its window has shown its first frame, and replaces the still orb
// once it has loaded. The page is fed only while the orb is visible in a shown window.
// Where the web view cannot start or the page cannot load, the still orb stays.
Item {
    id: root

    property real userLevel: 0
    property real agentLevel: 0
    property real activity: 0
    property bool dark: true
    property url pageUrl: Qt.resolvedUrl("orb.html")

    /// The live page has loaded and is fed by the bridge.
    readonly property bool pageReady: page !== null && page.ready
    /// The web view could not be made, or the page did not load.
    readonly property bool pageFailed: pageLoader.status === Loader.Error
                                       || (page !== null && page.failed)
    /// The web view, once made.
    readonly property Item page: pageLoader.item
    /// The orb is visible in a shown window.
    readonly property bool onScreen: root.visible && root.Window.visibility !== Window.Hidden

    implicitWidth: 88
    implicitHeight: 88

    OrbStill {
        objectName: "stillOrb"
        anchors.fill: parent
        visible: !root.pageReady || root.page.opacity < 1
        energy: Math.max(level(root.userLevel), level(root.agentLevel))
        speaking: level(root.agentLevel) / (level(root.userLevel) + level(root.agentLevel) || 1)
        activity: level(root.activity)
        dark: root.dark

        // As the page takes its inputs: not a number or negative is 0, above 1 is 1.
        function level(value) {
            return Number.isFinite(value) && value > 0 ? Math.min(1, value) : 0
        }
    }

    Loader {
        id: pageLoader
        anchors.fill: parent
    }

    OrbBridge {
        id: bridge
        objectName: "orbBridge"
        window: root.Window.window
        view: root.page
        userLevel: root.userLevel
        agentLevel: root.agentLevel
        activity: root.activity
        dark: root.dark
        active: root.onScreen
    }

    function loadPageWhenShown() {
        if (bridge.windowShown && root.onScreen && pageLoader.source.toString() === "")
            pageLoader.setSource("OrbWebPage.qml", { "pageUrl": root.pageUrl })
    }
    onOnScreenChanged: loadPageWhenShown()

    Connections {
        target: bridge
        function onWindowShownChanged() {
            root.loadPageWhenShown()
        }
    }

    Connections {
        target: root
        function onPageReadyChanged() {
            if (root.pageReady)
                bridge.pageLoaded()
            else
                bridge.pageUnloaded()
        }
    }
}
