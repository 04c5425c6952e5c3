import QtQuick
import QtTest
import Quillmark.Ui

// A shadow shows only outside its shape: a translucent shape over it shows what is behind.
Item {
    width: 200
    height: 200

    Rectangle {
        id: backdrop
        anchors.fill: parent
        color: "white"
        SoftShadow {
            id: shadow
            x: 50
            y: 50
            width: 100
            height: 60
            cornerRadius: 20
            blur: 12
            offsetY: 3
            color: Qt.rgba(0, 0, 1, 0.5)
        }
    }

    TestCase {
        name: "SoftShadow"
        when: windowShown

        function test_theShadowLiesOutsideItsShapeOnly() {
            const image = grabImage(backdrop)
            compare(String(image.pixel(100, 80)), String(Qt.color("white")), "under the shape")
            compare(String(image.pixel(100, 52)), String(Qt.color("white")), "inside the top edge")
            verify(String(image.pixel(100, 112)) !== String(Qt.color("white")), "below the shape")
            verify(String(image.pixel(152, 80)) !== String(Qt.color("white")), "beside the shape")
        }
    }
}
