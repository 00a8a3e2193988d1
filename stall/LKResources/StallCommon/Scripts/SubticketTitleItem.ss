// The title above a sub-ticket's lines when the order has more than one.
property title-text Title.text
Rectangle {
    id: Background
    anchors: fill
    color: '#ff18283a'
}
Text {
    id: Title
    anchors: fill
    padding-left: 20
    font-name: Tahoma
    font-size: 32
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: near
    vertical-alignment: center
}
