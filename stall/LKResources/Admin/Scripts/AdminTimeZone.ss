// A time zone to tap on the time-zone step: a framed area with the zone's name, its touches on "MouseArea".
property text MouseArea.label.text
Rectangle {
    id: frame
    anchors: fill
    color: '#00000000'
    border-color: '#ffa9a9a9'
    border-thickness: 1
}
MouseArea {
    id: MouseArea
    anchors: fill
    Text {
        id: label
        anchors: fill
        text: ''
        font-name: Tahoma
        font-size: 34
        color: '#ffffffff'
        horizontal-alignment: center
        vertical-alignment: center
    }
}
