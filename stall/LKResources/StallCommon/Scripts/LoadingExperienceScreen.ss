// Shown while an experience and its campaign load; the retail mode steps the dots image.
Rectangle {
    id: background
    anchors: fill
    color: '#ff101418'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'Loading'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Item {
    id: animation
    anchors: horizontal-center|vertical-center
    padding-top: 140
    width: 96
    height: 32
    Image {
        id: dots
        anchors: fill
        image-src: ''
        preserve-aspect-ratio: true
    }
}
