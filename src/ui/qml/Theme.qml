pragma Singleton
import QtQuick
import Quillmark.Ui

// The interface's colour, type and motion tokens. Light and dark each have their own table; the
// one in force follows the scheme the state has resolved (the system's or the user's choice).
QtObject {
    id: theme

    // `c` at opacity `a` (of the colour's own opacity where the token says so).
    function withAlpha(c, a) {
        return Qt.rgba(c.r, c.g, c.b, a)
    }
    function faded(c, opacity) {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }

    // The state's enumerations by value: their keys are lower-case, which QML cannot name.
    readonly property var colorSchemes: ({ light: 0, dark: 1 })
    readonly property var themePreferences: ({ system: 0, light: 1, dark: 2 })
    readonly property var typeFormats: ({ markdown: 0, plaintext: 1 })

    readonly property bool dark: AppState.resolvedScheme === colorSchemes.dark

    // The platform theme's highlight is the accent only when a platform theme supplies one; Qt's
    // own built-in palette (no desktop theme) keeps the default blue.
    readonly property SystemPalette _palette: SystemPalette { colorGroup: SystemPalette.Active }
    readonly property color _builtInHighlight: "#308cc6"
    readonly property bool _platformAccent: !Qt.colorEqual(_palette.highlight, _builtInHighlight)

    readonly property QtObject light: QtObject {
        readonly property color accent: "#007aff"
        readonly property color label: Qt.rgba(0, 0, 0, 0.85)
        readonly property color secondaryLabel: Qt.rgba(0, 0, 0, 0.5)
        readonly property color tertiaryLabel: Qt.rgba(0, 0, 0, 0.26)
        readonly property color quaternaryLabel: Qt.rgba(0, 0, 0, 0.1)
        readonly property color separator: Qt.rgba(0, 0, 0, 0.1)
        readonly property color controlBackground: "#ffffff"
        readonly property color windowBackground: "#ececec"
        readonly property color green: "#28cd41"
        readonly property color yellow: "#ffcc00"
        readonly property color red: "#ff3b30"
        readonly property color orange: "#ff9500"
        // Blur materials drawn as translucent fills over the panel.
        readonly property color popoverMaterial: Qt.rgba(0.965, 0.965, 0.97, 1)
        readonly property color regularMaterial: Qt.rgba(1, 1, 1, 0.62)
        readonly property color ultraThinMaterial: Qt.rgba(1, 1, 1, 0.38)
        readonly property color shadow: Qt.rgba(0, 0, 0, 1)
    }

    readonly property QtObject darkTable: QtObject {
        readonly property color accent: "#0a84ff"
        readonly property color label: Qt.rgba(1, 1, 1, 0.85)
        readonly property color secondaryLabel: Qt.rgba(1, 1, 1, 0.55)
        readonly property color tertiaryLabel: Qt.rgba(1, 1, 1, 0.25)
        readonly property color quaternaryLabel: Qt.rgba(1, 1, 1, 0.1)
        readonly property color separator: Qt.rgba(1, 1, 1, 0.12)
        readonly property color controlBackground: "#2c2c2e"
        readonly property color windowBackground: "#323232"
        readonly property color green: "#32d74b"
        readonly property color yellow: "#ffd60a"
        readonly property color red: "#ff453a"
        readonly property color orange: "#ff9f0a"
        readonly property color popoverMaterial: Qt.rgba(0.16, 0.16, 0.17, 1)
        readonly property color regularMaterial: Qt.rgba(0.24, 0.24, 0.26, 0.62)
        readonly property color ultraThinMaterial: Qt.rgba(1, 1, 1, 0.06)
        readonly property color shadow: Qt.rgba(0, 0, 0, 1)
    }

    readonly property QtObject system: dark ? darkTable : light

    readonly property color accent: _platformAccent ? _palette.highlight : system.accent

    readonly property QtObject colors: QtObject {
        readonly property color userBubble: theme.withAlpha(theme.accent, 0.16)
        readonly property color userBubbleStroke: theme.withAlpha(theme.accent, 0.22)
        readonly property color assistantBubble: theme.faded(theme.system.quaternaryLabel, 0.5)
        readonly property color primaryText: theme.system.label
        readonly property color secondaryText: theme.system.secondaryLabel
        readonly property color tertiaryText: theme.system.tertiaryLabel
        readonly property color quaternaryFill: theme.system.quaternaryLabel
        readonly property color hairline: theme.system.separator
        readonly property color connected: theme.system.green
        readonly property color connecting: theme.system.yellow
        readonly property color failed: theme.system.red
        readonly property color idle: theme.system.tertiaryLabel
        readonly property color warning: theme.system.orange
        readonly property color controlBackground: theme.system.controlBackground
        readonly property color windowBackground: theme.system.windowBackground
        readonly property color popoverMaterial: theme.system.popoverMaterial
        readonly property color regularMaterial: theme.system.regularMaterial
        readonly property color ultraThinMaterial: theme.system.ultraThinMaterial
    }

    // Text styles (device-independent pixels). Inter has no rounded cut: the rounded styles use
    // Inter at the same weight.
    readonly property string textFamily: "Inter"
    readonly property string monoFamily: "DejaVu Sans Mono"
    readonly property QtObject sizes: QtObject {
        readonly property int body: 13
        readonly property int caption: 11
        readonly property int headline: 13
        readonly property int title2: 17
        readonly property int title3: 15
        readonly property int callout: 12
    }
    readonly property QtObject typography: QtObject {
        readonly property font wordmark: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.title3, weight: Font.DemiBold })
        readonly property font title: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.headline, weight: Font.DemiBold })
        readonly property font title2: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.title2, weight: Font.DemiBold })
        readonly property font body: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.body })
        readonly property font bodyMedium: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.body, weight: Font.Medium })
        readonly property font bodySemibold: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.body, weight: Font.DemiBold })
        readonly property font caption: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.caption })
        readonly property font captionEmphasis: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.caption, weight: Font.Medium })
        readonly property font captionSemibold: Qt.font({ family: theme.textFamily, pixelSize: theme.sizes.caption, weight: Font.DemiBold })
        readonly property font mono: Qt.font({ family: theme.monoFamily, pixelSize: theme.sizes.callout })
    }

    // Motion. Springs are eased animations of the spring's response time that overshoot about
    // as far as the spring's damping lets it.
    readonly property QtObject motion: QtObject {
        readonly property int quick: 180
        readonly property int quickEasing: Easing.OutQuad
        readonly property int smooth: 280
        readonly property int smoothEasing: Easing.InOutQuad
        readonly property int spring: 350
        readonly property real springOvershoot: 0.6
        readonly property int level: 140
        readonly property real levelOvershoot: 1.1
    }
}
