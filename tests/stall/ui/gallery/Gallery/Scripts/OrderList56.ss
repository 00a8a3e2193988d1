// The 5.6 order confirmation list (added by the screen's file) and the buttons that feed it.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff101820'
    }
    Item {
        id: next
        x: 40
        y: 940
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'Next receipt'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: suggest
        x: 40
        y: 830
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'Suggest'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: up
        x: 40
        y: 720
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'Up'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: down
        x: 40
        y: 610
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'Down'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: language
        x: 40
        y: 500
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'Language'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: reset
        x: 40
        y: 390
        width: 240
        height: 90
        Rectangle {
            id: face
            anchors: fill
            color: '#ff3d5a78'
        }
        Text {
            id: label
            anchors: fill
            font-name: Tahoma
            font-size: 28
            color: '#ffffffff'
            text: 'New order'
            horizontal-alignment: center
            vertical-alignment: center
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
}
