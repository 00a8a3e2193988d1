// One tab of the tabbed control. Its controller adds the thumbnail ("imageLayer"), "backgroundRect", the
// selection bar ("selectionIndicatorItem") and "mouseArea"; the dark tile shows while a thumbnail is missing.
Rectangle {
    id: tile
    anchors: fill
    color: '#ff2a1a18'
}
