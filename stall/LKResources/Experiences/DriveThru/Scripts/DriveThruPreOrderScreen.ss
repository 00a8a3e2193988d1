// The DriveThru experience's first screen, before the order.
Rectangle {
    id: background
    anchors: fill
    color: '#ff2a1a18'
}
