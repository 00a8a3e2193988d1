// The backdrop of an admin or carhop screen in the colour the screen gives, with the screen's title at the top.
// A screen may put its own items on it.
property color backdrop.color
property title-text title.text
Rectangle {
    id: backdrop
    anchors: fill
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
