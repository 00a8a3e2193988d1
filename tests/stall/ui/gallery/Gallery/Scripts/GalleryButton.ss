// A gallery screen's push button: its face and label, under the mouse area its screen listens on.
property text label.text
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
    horizontal-alignment: center
    vertical-alignment: center
}
MouseArea {
    id: mouse
    anchors: fill
}
