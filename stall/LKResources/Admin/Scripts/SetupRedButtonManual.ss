// The set-up's manual red-button step: the button hardware named by hand, or detection again.
TitledBackdrop {
    id: background
    anchors: fill
    color: '#ff1d3557'
    title-text: 'Red Button'
    Button {
        id: autodetect
        width: 360
        height: 84
        text: 'Detect Again'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: horizontal-center|bottom
        padding-bottom: 140
    }
}
BoxedText { id: hint width: 900 height: 60 anchors: horizontal-center|top padding-top: 130 text: 'The red button was not found. Which one is fitted?' font-size: 26 horizontal-alignment: center }
AdminChoiceGroup {
    id: background_sonartype
    anchors: horizontal-center|top
    padding-top: 220
    width: 900
    height: 240
    caption: 'Red button'
    Button {
        id: TarvexButton
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Tarvex'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: TarvexButtonSelected
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Tarvex'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
    Button {
        id: IDTechButton
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'IDTech'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: IDTechButtonSelected
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'IDTech'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
    Button {
        id: IDKButton
        x: 610
        y: 30
        width: 270
        height: 110
        text: "I Don't Know"
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: IDKButtonSelected
        x: 610
        y: 30
        width: 270
        height: 110
        text: "I Don't Know"
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
}
Button {
    id: ContinueButton
    width: 240
    height: 84
    text: 'Continue'
    image-idle: 'Images/Buttons/face_idle.png'
    image-pressed: 'Images/Buttons/face_pressed.png'
    image-disabled: 'Images/Buttons/face_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
    visible: false
    anchors: right|bottom
    padding-right: 40
    padding-bottom: 30
}
