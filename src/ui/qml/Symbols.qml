pragma Singleton
import QtQuick

// The interface's symbols, drawn for this program on a 24×24 grid: `stroke` is outlined with the
// symbol's weight, `fill` is filled (even-odd, so inner shapes cut holes).
QtObject {
    readonly property var table: ({
        "mic.fill": {
            fill: "M9 5.5 A3 3 0 0 1 15 5.5 V11.5 A3 3 0 0 1 9 11.5 Z",
            stroke: "M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21 M8.5 21 H15.5"
        },
        "mic": {
            stroke: "M9 5.5 A3 3 0 0 1 15 5.5 V11.5 A3 3 0 0 1 9 11.5 Z M5.5 11 A6.5 6.5 0 0 0 18.5 11 M12 17.5 V21 M8.5 21 H15.5"
        },
        "stop.fill": {
            fill: "M7.5 5 H16.5 A2.5 2.5 0 0 1 19 7.5 V16.5 A2.5 2.5 0 0 1 16.5 19 H7.5 A2.5 2.5 0 0 1 5 16.5 V7.5 A2.5 2.5 0 0 1 7.5 5 Z"
        },
        "speaker.wave.2.fill": {
            fill: "M3 9 H7 L12 4.5 V19.5 L7 15 H3 Z",
            stroke: "M15.5 9 A4.5 4.5 0 0 1 15.5 15 M18.5 6 A8.5 8.5 0 0 1 18.5 18"
        },
        "speaker.slash.fill": {
            fill: "M3 9 H7 L12 4.5 V19.5 L7 15 H3 Z",
            stroke: "M3 3 L21 21 M16 9.5 A4 4 0 0 1 16.5 13"
        },
        "chevron.right": {
            stroke: "M9 4.5 L16.5 12 L9 19.5"
        },
        "brain": {
            stroke: "M12 4.5 V20 M12 5.5 A3 3 0 0 0 6.5 7 A3 3 0 0 0 4.5 12 A3.2 3.2 0 0 0 6 16.5 A3 3 0 0 0 12 18.5 M12 5.5 A3 3 0 0 1 17.5 7 A3 3 0 0 1 19.5 12 A3.2 3.2 0 0 1 18 16.5 A3 3 0 0 1 12 18.5 M8.5 10.5 A2 2 0 0 0 10 12.5 M15.5 10.5 A2 2 0 0 1 14 12.5"
        },
        "text.bubble": {
            stroke: "M5 4 H19 A2 2 0 0 1 21 6 V15 A2 2 0 0 1 19 17 H11 L6.5 20.5 V17 H5 A2 2 0 0 1 3 15 V6 A2 2 0 0 1 5 4 Z M7.5 8.5 H16.5 M7.5 12.5 H13.5"
        },
        "arrow.up": {
            stroke: "M12 19.5 V5 M5.5 11.5 L12 5 L18.5 11.5"
        },
        "person.crop.circle.fill": {
            fill: "M12 2 A10 10 0 1 1 11.99 2 Z M12 6 A3.6 3.6 0 1 1 11.99 6 Z M5.8 18.2 C7.2 16.2 9.4 15 12 15 C14.6 15 16.8 16.2 18.2 18.2 C16.6 19.9 14.4 21 12 21 C9.6 21 7.4 19.9 5.8 18.2 Z"
        },
        "gearshape": {
            stroke: "M12 2.8 V5.5 M12 18.5 V21.2 M2.8 12 H5.5 M18.5 12 H21.2 M5.5 5.5 L7.4 7.4 M16.6 16.6 L18.5 18.5 M5.5 18.5 L7.4 16.6 M16.6 7.4 L18.5 5.5 M12 5.5 A6.5 6.5 0 1 1 11.99 5.5 Z M12 9.3 A2.7 2.7 0 1 1 11.99 9.3 Z"
        },
        "rectangle.portrait.and.arrow.right": {
            stroke: "M13.5 4 H7 A2 2 0 0 0 5 6 V18 A2 2 0 0 0 7 20 H13.5 M10.5 12 H21 M17.5 8.5 L21 12 L17.5 15.5"
        },
        "circle.lefthalf.filled": {
            fill: "M12 3 A9 9 0 0 0 12 21 Z",
            stroke: "M12 3 A9 9 0 1 1 11.99 3 Z"
        },
        "text.alignleft": {
            stroke: "M4 6 H20 M4 10 H14 M4 14 H20 M4 18 H14"
        },
        "eye": {
            stroke: "M2 12 C5 6.8 8.4 5 12 5 C15.6 5 19 6.8 22 12 C19 17.2 15.6 19 12 19 C8.4 19 5 17.2 2 12 Z M12 9 A3 3 0 1 1 11.99 9 Z"
        },
        "exclamationmark.triangle.fill": {
            fill: "M10.3 3.9 C11.1 2.6 12.9 2.6 13.7 3.9 L21.7 17.8 C22.4 19.1 21.5 20.5 20 20.5 H4 C2.5 20.5 1.6 19.1 2.3 17.8 Z M11 8.5 H13 L12.7 14.5 H11.3 Z M12 15.8 A1.2 1.2 0 1 1 11.99 15.8 Z"
        },
        "accessibility": {
            fill: "M12 5 A1.6 1.6 0 1 1 11.99 5 Z",
            stroke: "M12 2 A10 10 0 1 1 11.99 2 Z M7 9.5 L12 10.5 L17 9.5 M12 10.5 V14 L9.5 18.5 M12 14 L14.5 18.5"
        },
        "checkmark.circle.fill": {
            fill: "M12 2 A10 10 0 1 1 11.99 2 Z M6.6 12.4 L8.1 10.9 L10.6 13.4 L15.9 8.1 L17.4 9.6 L10.6 16.4 Z"
        },
        "keyboard": {
            stroke: "M4 6 H20 A2 2 0 0 1 22 8 V16 A2 2 0 0 1 20 18 H4 A2 2 0 0 1 2 16 V8 A2 2 0 0 1 4 6 Z M6 10 H6.5 M9.5 10 H10 M13 10 H13.5 M16.5 10 H17 M8 14 H16"
        }
    })

    // Stroke width (on the 24 grid) for each font weight a symbol is drawn at.
    function strokeWidth(weight) {
        if (weight >= Font.Bold)
            return 2.6
        if (weight >= Font.DemiBold)
            return 2.3
        if (weight >= Font.Medium)
            return 2.0
        if (weight <= Font.Light)
            return 1.4
        return 1.7
    }
}
