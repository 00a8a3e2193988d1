// One half of the customer corner's log-out question: a coloured face with its word. The screen adds the
// touch area under the name its controller binds.
property color face.color
property text label.text
Rectangle {
    id: face
    anchors: fill
    color: '#ff606060'
    border-color: '#ffffffff'
    border-thickness: 2
}
Text {
    id: label
    anchors: fill
    text: ''
    font-name: Tahoma
    font-size: 32
    color: '#ffffffff'
    horizontal-alignment: center
    vertical-alignment: center
    font-weight: bold
}
