// The DriveThru experience's first screen, before the order.
Rectangle {
    id: background
    anchors: fill
    color: '#ff2a1a18'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'DriveThruPreOrderScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
