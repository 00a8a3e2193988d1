// A hotspot: an invisible area that triggers on a long press of "Mouse".
MouseArea {
    id: Mouse
    anchors: fill
}
