// The set-up's red-button detection: three bubbles pulse while the stall looks for the button.
Rectangle {
    id: backdrop
    anchors: fill
    color: '#ff1d3557'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 70
    text: 'Red Button'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Text {
    id: hint
    width: 900
    height: 80
    text: 'Looking for the red button...'
    font-name: Tahoma
    font-size: 32
    color: '#ffffffff'
    horizontal-alignment: center
    vertical-alignment: center
    anchors: horizontal-center|vertical-center
    padding-top: 160
}
Item {
    id: BubbleBox
    anchors: horizontal-center|vertical-center
    width: 320
    height: 140
    Layer {
        id: LeftBubble
        anchors: left|bottom
        width: 64
        height: 64
        Image {
            id: picture
            anchors: fill
            image-src: 'Images/bubble.png'
            preserve-aspect-ratio: true
        }
    }
    Layer {
        id: CenterBubble
        anchors: horizontal-center|bottom
        width: 64
        height: 64
        Image {
            id: picture
            anchors: fill
            image-src: 'Images/bubble.png'
            preserve-aspect-ratio: true
        }
    }
    Layer {
        id: RightBubble
        anchors: right|bottom
        width: 64
        height: 64
        Image {
            id: picture
            anchors: fill
            image-src: 'Images/bubble.png'
            preserve-aspect-ratio: true
        }
    }
}
