// One line of modifier labels under an item's text.
property background-visible Background.visible
Rectangle {
    id: Background
    anchors: fill
    color: '#ff2c4158'
}
