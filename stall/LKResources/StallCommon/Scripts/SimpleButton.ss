// The colour-only push button: the controller writes the text, background and border colours and the border width.
property text-color mouse.label.color
property bg-color face.color
property border-color face.border-color
property border-thickness face.border-thickness
property text mouse.label.text
Rectangle {
    id: face
    anchors: fill
}
MouseArea {
    id: mouse
    anchors: fill
    Text {
        id: label
        anchors: fill
        font-name: Tahoma
        font-size: 28
        horizontal-alignment: center
        vertical-alignment: center
    }
}
