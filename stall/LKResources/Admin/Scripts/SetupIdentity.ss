// An admin screen, shown by the admin layout when its layout is current.
Rectangle {
    id: background
    anchors: fill
    color: '#ff2a4d69'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'SetupIdentity'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}

