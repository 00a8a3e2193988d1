// The main layer: the current UI mode puts its screens into "base". Only layers reach the screen: the
// backdrop and the base are drawn into surfaces of their own.
Layer {
    id: backdrop
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff101418'
    }
}
Layer {
    id: base
    anchors: fill
}
