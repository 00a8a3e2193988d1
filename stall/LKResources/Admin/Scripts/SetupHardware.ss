// The set-up's hardware step: the stall type first, then the network type.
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
    text: 'Stall Hardware'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Rectangle {
    id: background_stalltype
    anchors: horizontal-center|top
    padding-top: 150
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
        text: 'Stall type'
        font-name: Tahoma
        font-size: 28
        color: '#ffffffff'
        horizontal-alignment: near
        vertical-alignment: center
    }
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
Rectangle {
    id: background_networktype
    anchors: horizontal-center|top
    padding-top: 430
    width: 900
    height: 240
    color: '#ff243f66'
    border-color: '#ffa9a9a9'
    border-thickness: 2
    visible: false
    Text {
        id: caption
        x: 20
        y: 170
        width: 860
        height: 50
        text: 'Network type'
        font-name: Tahoma
        font-size: 28
        color: '#ffffffff'
        horizontal-alignment: near
        vertical-alignment: center
    }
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
