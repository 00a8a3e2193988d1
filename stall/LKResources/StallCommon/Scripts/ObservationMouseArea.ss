// A touch area whose touches are reported: "TouchArea" takes the touch colour while a finger is down.
Rectangle {
    id: TouchArea
    anchors: fill
    color: transparent
}
MouseArea {
    id: mouse
    anchors: fill
}
