// The main box of the payment and tip screens: a dark panel on which the screen puts its content.
Rectangle {
    id: panel
    anchors: fill
    color: '#ff22344a'
}
