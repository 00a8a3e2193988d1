// The carhop payment screen with its payment prompt.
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
    text: 'CarhopPaymentScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
CarhopPaymentPrompt {
    id: prompt
    anchors: fill
    padding-top: 160
}
