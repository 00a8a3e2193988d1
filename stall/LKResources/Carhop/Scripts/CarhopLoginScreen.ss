// The carhop login screen: the security code typed on a keypad, shown masked.
Rectangle {
    id: background
    anchors: fill
    color: '#ff3a1f0a'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 70
    text: 'Carhop Login'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Item {
    id: Container
    anchors: horizontal-center|vertical-center
    width: 1000
    height: 1000
    Text {
        id: Prompt
        x: 0
        y: 860
        width: 1000
        height: 60
        text: 'Enter your security code.'
        font-name: Tahoma
        font-size: 32
        color: '#ffffffff'
        horizontal-alignment: center
        vertical-alignment: center
    }
    CarhopField {
        id: Input
        x: 150
        y: 760
        width: 700
        height: 90
    }
    Item {
        id: Error
        x: 0
        y: 700
        width: 1000
        height: 50
        visible: false
        Text {
            id: Text
            width: 1000
            height: 50
            text: ''
            font-name: Tahoma
            font-size: 26
            color: '#ffff6b6b'
            horizontal-alignment: center
            vertical-alignment: center
            anchors: fill
        }
    }
    Item {
        id: Keypad
        x: 270
        y: 140
        width: 460
        height: 460
        Button {
            id: '1'
            x: 0
            y: 360
            width: 140
            height: 100
            text: '1'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '2'
            x: 160
            y: 360
            width: 140
            height: 100
            text: '2'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '3'
            x: 320
            y: 360
            width: 140
            height: 100
            text: '3'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '4'
            x: 0
            y: 240
            width: 140
            height: 100
            text: '4'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '5'
            x: 160
            y: 240
            width: 140
            height: 100
            text: '5'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '6'
            x: 320
            y: 240
            width: 140
            height: 100
            text: '6'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '7'
            x: 0
            y: 120
            width: 140
            height: 100
            text: '7'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '8'
            x: 160
            y: 120
            width: 140
            height: 100
            text: '8'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: '9'
            x: 320
            y: 120
            width: 140
            height: 100
            text: '9'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
        Button {
            id: Clear
            x: 0
            y: 0
            width: 140
            height: 100
            text: 'Clear'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 28
        }
        Button {
            id: '0'
            x: 160
            y: 0
            width: 140
            height: 100
            text: '0'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
            font-size: 40
        }
    }
    Button {
        id: ExitButton
        x: 0
        y: 0
        width: 220
        height: 84
        text: 'Exit'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: PreviousButton
        x: 390
        y: 0
        width: 220
        height: 84
        text: 'Previous'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
    Button {
        id: NextButton
        x: 780
        y: 0
        width: 220
        height: 84
        text: 'Next'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
}
Hotspot {
    id: AdminLeft
    anchors: left|top
    width: 160
    height: 160
    hold-duration: 2000
}
Hotspot {
    id: AdminRight
    anchors: right|top
    width: 160
    height: 160
    hold-duration: 2000
}
