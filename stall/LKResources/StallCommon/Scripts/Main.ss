// The main layer: the current UI mode puts its screens into "base". Only layers reach the screen: the
// backdrop and the base are drawn into surfaces of their own.
Layer {
    id: backdrop
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff101418'
    }
    Text {
        id: title
        anchors: left|right|bottom
        padding-bottom: 10
        height: 30
        text: 'Main'
        font-name: Tahoma
        font-size: 16
        color: '#ff808890'
        horizontal-alignment: center
    }
}
Layer {
    id: base
    anchors: fill
}
