// The set-up's first step: the arrow at the screen's top edge tells the stall's orientation.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Screen Orientation' }
BoxedText { id: hint width: 900 height: 120 anchors: horizontal-center|vertical-center text: 'Tap the arrow at the top of the screen' font-size: 32 horizontal-alignment: center }
Item {
    id: TopArrowLayer
    anchors: horizontal-center|top
    width: 160
    height: 160
    padding-top: 130
    Button {
        id: TopArrow
        anchors: fill
        text: ''
        image-idle: 'Images/arrow_up.png'
        image-pressed: 'Images/arrow_up.png'
        image-disabled: 'Images/arrow_up.png'
    }
}
Item {
    id: LeftArrowLayer
    anchors: left|vertical-center
    width: 160
    height: 160
    padding-left: 40
    Button {
        id: LeftArrow
        anchors: fill
        text: ''
        image-idle: 'Images/arrow_left.png'
        image-pressed: 'Images/arrow_left.png'
        image-disabled: 'Images/arrow_left.png'
    }
}
Item {
    id: BottomArrowLayer
    anchors: horizontal-center|bottom
    width: 160
    height: 160
    padding-bottom: 40
    Button {
        id: BottomArrow
        anchors: fill
        text: ''
        image-idle: 'Images/arrow_down.png'
        image-pressed: 'Images/arrow_down.png'
        image-disabled: 'Images/arrow_down.png'
    }
}
Item {
    id: RightArrowLayer
    anchors: right|vertical-center
    width: 160
    height: 160
    padding-right: 40
    Button {
        id: RightArrow
        anchors: fill
        text: ''
        image-idle: 'Images/arrow_right.png'
        image-pressed: 'Images/arrow_right.png'
        image-disabled: 'Images/arrow_right.png'
    }
}
