// The set-up's red-button detection: three bubbles pulse while the stall looks for the button.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Red Button' }
BoxedText { id: hint width: 900 height: 80 anchors: horizontal-center|vertical-center padding-top: 160 text: 'Looking for the red button...' font-size: 32 horizontal-alignment: center }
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
