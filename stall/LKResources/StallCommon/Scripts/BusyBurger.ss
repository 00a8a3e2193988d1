// The busy pop-up: a root of its own over the screens while the stall waits.
// Drawn into a surface of its own: only layers reach the screen. Its controller steps the picture through
// "image-source".
property image-source popup.frame.image-src
Layer {
    id: popup
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#c0000000'
    }
    Image {
        id: frame
        anchors: horizontal-center|vertical-center
        width: 128
        height: 128
        image-src: 'Images/Loading-Nibbo-1.png'
        preserve-aspect-ratio: true
    }
}
