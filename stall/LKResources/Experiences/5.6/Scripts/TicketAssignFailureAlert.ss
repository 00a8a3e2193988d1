// The phone-app order found no ticket: over the whole screen until its time is up.
// Drawn into a surface of its own: only layers reach the screen.
property header-text base.panel.header.text
property message-text base.panel.message.text
property footer-text base.panel.footer.text
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: shade
        anchors: fill
        color: '#c0000000'
    }
    Rectangle {
        id: panel
        anchors: horizontal-center|vertical-center
        width: 1200
        height: 560
        color: '#ffffffff'
        rounded-corners: all
        x-radius: 24
        y-radius: 24
        Text {
            id: header
            anchors: left|right|top
            padding-left: 60
            padding-right: 60
            padding-top: 50
            height: 90
            font-name: Tahoma
            font-size: 56
            font-weight: bold
            color: '#ffef242b'
        }
        Text {
            id: message
            anchors: left|right|top
            padding-left: 60
            padding-right: 60
            padding-top: 170
            height: 180
            font-name: Tahoma
            font-size: 40
            color: '#ff18283a'
        }
        Text {
            id: footer
            anchors: left|right|bottom
            padding-left: 60
            padding-right: 60
            padding-bottom: 50
            height: 120
            font-name: Tahoma
            font-size: 30
            font-italic: true
            color: '#ff5a6878'
        }
    }
}
