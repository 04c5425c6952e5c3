import QtQuick
import QtTest
import Quillmark.Ui

Item {
    width: 120
    height: 60

    Symbol {
        id: known
        name: "stop.fill"
        size: 48
        color: "#d02040"
    }
    Symbol {
        id: unknown
        x: 60
        name: "no.such.symbol"
        size: 48
        color: "#d02040"
    }

    TestCase {
        name: "Symbol"
        when: windowShown

        function test_aNamedSymbolIsDrawnInItsColourAndAnUnknownOneNotAtAll() {
            compare(known.width, 48)
            const drawn = grabImage(known)
            verify(Qt.colorEqual(drawn.pixel(24, 24), "#d02040"), drawn.pixel(24, 24))
            const background = drawn.pixel(1, 1)
            verify(!Qt.colorEqual(background, "#d02040"))

            const blank = grabImage(unknown)
            for (const [x, y] of [[24, 24], [12, 12], [36, 30]])
                verify(Qt.colorEqual(blank.pixel(x, y), background), blank.pixel(x, y))
        }
    }
}
