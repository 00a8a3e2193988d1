// A carhop screen, shown by the carhop layout when its layout is current.
Rectangle {
    id: background
    anchors: fill
    color: '#ff6b3a14'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'CarhopSubTicketSelectionScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}

