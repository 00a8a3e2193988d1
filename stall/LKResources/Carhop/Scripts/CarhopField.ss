// An entry field of the carhop screens: its text, its touch area and a focused look.
property has-focus focusFrame.visible
Rectangle {
    id: frame
    anchors: fill
    color: '#fffdf6ec'
    border-color: '#ffa9a9a9'
    border-thickness: 2
}
Rectangle {
    id: focusFrame
    anchors: fill
    color: '#00000000'
    border-color: '#ffffc040'
    border-thickness: 6
    visible: false
}
Text {
    id: Text
    anchors: fill
    padding-left: 24
    text: ''
    font-name: Tahoma
    font-size: 44
    color: '#ff2a1606'
    vertical-alignment: center
}
MouseArea {
    id: MouseArea
    anchors: fill
}
