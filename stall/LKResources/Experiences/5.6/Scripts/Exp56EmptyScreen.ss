// The 5.6 experience's first screen, before a car arrives.
Rectangle {
    id: background
    anchors: fill
    color: '#ff18283a'
}
