// The carhop login screen.
Rectangle {
    id: background
    anchors: fill
    color: '#ff5a2d0c'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'CarhopLoginScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}

