// The main layer: the current UI mode puts its screens into "base".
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
Item {
    id: base
    anchors: fill
}
