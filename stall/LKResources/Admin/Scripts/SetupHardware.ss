// The set-up's hardware step: the stall type first, then the network type.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Stall Hardware' }
AdminChoiceGroup {
    id: background_stalltype
    anchors: horizontal-center|top
    padding-top: 150
    width: 900
    height: 240
    caption: 'Stall type'
    Button {
        id: StandardButton
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Standard'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: StandardButtonSelected
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Standard'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
    Button {
        id: PatioButton
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'Patio'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: PatioButtonSelected
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'Patio'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
    Button {
        id: DriveThruButton
        x: 610
        y: 30
        width: 270
        height: 110
        text: 'DriveThru'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: DriveThruButtonSelected
        x: 610
        y: 30
        width: 270
        height: 110
        text: 'DriveThru'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
}
AdminChoiceGroup {
    id: background_networktype
    anchors: horizontal-center|top
    padding-top: 430
    width: 900
    height: 240
    visible: false
    caption: 'Network type'
    Button {
        id: WiredButton
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Wired'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: WiredButtonSelected
        x: 20
        y: 30
        width: 270
        height: 110
        text: 'Wired'
        image-idle: 'Images/Buttons/face_toggled.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        visible: false
    }
    Button {
        id: WirelessButton
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'Wireless'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: WirelessButtonSelected
        x: 315
        y: 30
        width: 270
        height: 110
        text: 'Wireless'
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
