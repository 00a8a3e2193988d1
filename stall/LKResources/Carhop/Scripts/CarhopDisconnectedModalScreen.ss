// The disconnected pop-up: a root of its own over the carhop screens; a press anywhere leaves.
// Drawn into a surface of its own: only layers reach the screen; the hotspots need no drawing.
Layer {
    id: Background
    anchors: fill
    Rectangle {
        id: shade
        anchors: fill
        color: '#e0201008'
    }
    Rectangle {
        id: Panel
        anchors: horizontal-center|vertical-center
        width: 900
        height: 420
        color: '#ff5a2d0c'
        border-color: '#ffff6b6b'
        border-thickness: 4
        Text {
            id: Title
            x: 0
            y: 290
            width: 900
            height: 90
            text: 'Disconnected'
            font-name: Tahoma
            font-size: 56
            color: '#ffffffff'
            horizontal-alignment: center
            vertical-alignment: center
            font-weight: bold
        }
        Text {
            id: Message
            x: 0
            y: 150
            width: 900
            height: 110
            text: 'This stall has lost its connection to the store.'
            font-name: Tahoma
            font-size: 30
            color: '#ffffffff'
            horizontal-alignment: center
            vertical-alignment: center
        }
        Text {
            id: Hint
            x: 0
            y: 40
            width: 900
            height: 80
            text: 'Touch the screen to return.'
            font-name: Tahoma
            font-size: 28
            color: '#ffa9a9a9'
            horizontal-alignment: center
            vertical-alignment: center
        }
    }
    MouseArea {
        id: MouseArea
        anchors: fill
    }
}
Hotspot {
    id: AdminLeft
    anchors: left|top
    width: 160
    height: 160
    hold-duration: 2000
}
Hotspot {
    id: AdminRight
    anchors: right|top
    width: 160
    height: 160
    hold-duration: 2000
}
