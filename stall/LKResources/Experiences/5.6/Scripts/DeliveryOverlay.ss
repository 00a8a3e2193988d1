// The order has arrived: over the whole screen, faded in and out by the controller.
// Drawn into a surface of its own: only layers reach the screen.
property message-text delivery-overlay-base.panel.message.text
Layer {
    id: delivery-overlay-base
    anchors: fill
    Rectangle {
        id: shade
        anchors: fill
        color: '#c018283a'
    }
    Rectangle {
        id: panel
        anchors: horizontal-center|vertical-center
        width: 1100
        height: 300
        color: '#ffef242b'
        rounded-corners: all
        x-radius: 24
        y-radius: 24
        Text {
            id: message
            anchors: fill
            padding-left: 60
            padding-right: 60
            padding-top: 90
            font-name: Tahoma
            font-size: 56
            font-weight: bold
            color: '#ffffffff'
        }
    }
}
