// The disconnected pop-up: a root of its own over the carhop screens.
// Drawn into a surface of its own: only layers reach the screen.
Layer {
    id: popup
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#e0400000'
    }
    Text {
        id: title
        anchors: left|right|top
        padding-top: 40
        height: 80
        text: 'CarhopDisconnectedModalScreen'
        font-name: Tahoma
        font-size: 40
        font-weight: bold
        color: '#ffffffff'
        horizontal-alignment: center
    }
}
