// The payment prompt of the carhop payment screen.
Text {
    id: title
    anchors: left|right|top
    height: 40
    text: 'CarhopPaymentPrompt'
    font-name: Tahoma
    font-size: 24
    color: '#ffffffff'
    horizontal-alignment: center
}
