// The red banner across the top of the payment and tip screens, with its text.
Rectangle {
    id: band
    anchors: fill
    color: '#ffef242b'
}
Text {
    id: text
    anchors: fill
    padding-left: 80
    padding-right: 80
    padding-top: 60
    font-name: Tahoma
    font-size: 56
    font-weight: bold
    color: '#ffffffff'
}
