// The backdrop of an admin screen with its title at the top. A screen may put its own items on it.
property title-text title.text
Rectangle {
    id: backdrop
    anchors: fill
    color: '#ff1d3557'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 70
    text: ''
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
