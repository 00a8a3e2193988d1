// The backdrop of a carhop screen with its title at the top.
property title-text title.text
Rectangle {
    id: background
    anchors: fill
    color: '#ff3a1f0a'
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
