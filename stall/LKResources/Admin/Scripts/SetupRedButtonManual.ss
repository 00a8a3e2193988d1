// The set-up's manual red-button step: the button hardware named by hand, or detection again.
Rectangle {
    id: background
    anchors: fill
    color: '#ff1d3557'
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
    height: 60
    text: 'The red button was not found. Which one is fitted?'
    font-name: Tahoma
    font-size: 26
    color: '#ffffffff'
    horizontal-alignment: center
    vertical-alignment: center
    anchors: horizontal-center|top
    padding-top: 130
}
Rectangle {
    id: background_sonartype
    anchors: horizontal-center|top
    padding-top: 220
    width: 900
    height: 240
    color: '#ff243f66'
    border-color: '#ffa9a9a9'
    border-thickness: 2
    Text {
        id: caption
        x: 20
        y: 170
        width: 860
        height: 50
        text: 'Red button'
        font-name: Tahoma
        font-size: 28
        color: '#ffffffff'
        horizontal-alignment: near
        vertical-alignment: center
    }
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
