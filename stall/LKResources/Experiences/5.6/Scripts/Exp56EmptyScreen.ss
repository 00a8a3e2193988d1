// The 5.6 experience's first screen, before a car arrives.
Rectangle {
    id: background
    anchors: fill
    color: '#ff18283a'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'Exp56EmptyScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
