// The set-up's identity step: store and stall number typed on a keypad into two fields.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Store and Stall Number' }
Item {
    id: EntryArea
    anchors: horizontal-center|top
    padding-top: 150
    width: 700
    height: 220
    BoxedText { id: StoreNumberTextFieldLabel x: 0 y: 120 width: 160 height: 90 text: 'Store' font-size: 28 }
    AdminEntryField { id: StoreNumberTextField x: 180 y: 120 width: 520 height: 90 font-size: 20 }
    BoxedText { id: StallNumberTextFieldLabel x: 0 y: 0 width: 160 height: 90 text: 'Stall' font-size: 28 }
    AdminEntryField { id: StallNumberTextField x: 180 y: 0 width: 520 height: 90 font-size: 20 }
}
Item {
    id: ErrorMsgArea
    anchors: horizontal-center|top
    padding-top: 385
    width: 700
    height: 80
    BoxedText { id: StoreNumberError x: 0 y: 40 width: 700 height: 36 text: 'The store number has four digits (1000 to 9999).' font-size: 20 color: '#ffff6b6b' }
    BoxedText { id: StallNumberError x: 0 y: 0 width: 700 height: 36 text: 'The stall number is 1 to 57, 94 or 95.' font-size: 20 color: '#ffff6b6b' }
}
Item {
    id: Keypad
    anchors: horizontal-center|bottom
    padding-bottom: 130
    width: 520
    height: 470
    Item {
        id: Row1
        x: 0
        y: 360
        width: 520
        height: 110
        Button {
            id: Key1
            x: 0
            y: 0
            width: 160
            height: 110
            text: '1'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key2
            x: 180
            y: 0
            width: 160
            height: 110
            text: '2'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key3
            x: 360
            y: 0
            width: 160
            height: 110
            text: '3'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
    }
    Item {
        id: Row2
        x: 0
        y: 240
        width: 520
        height: 110
        Button {
            id: Key4
            x: 0
            y: 0
            width: 160
            height: 110
            text: '4'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key5
            x: 180
            y: 0
            width: 160
            height: 110
            text: '5'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key6
            x: 360
            y: 0
            width: 160
            height: 110
            text: '6'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
    }
    Item {
        id: Row3
        x: 0
        y: 120
        width: 520
        height: 110
        Button {
            id: Key7
            x: 0
            y: 0
            width: 160
            height: 110
            text: '7'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key8
            x: 180
            y: 0
            width: 160
            height: 110
            text: '8'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: Key9
            x: 360
            y: 0
            width: 160
            height: 110
            text: '9'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
    }
    Item {
        id: Row4
        x: 0
        y: 0
        width: 520
        height: 110
        Button {
            id: Key0
            x: 180
            y: 0
            width: 160
            height: 110
            text: '0'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
        Button {
            id: KeyClr
            x: 360
            y: 0
            width: 160
            height: 110
            text: 'Clr'
            image-idle: 'Images/Buttons/face_idle.png'
            image-pressed: 'Images/Buttons/face_pressed.png'
            image-disabled: 'Images/Buttons/face_disabled.png'
            text-color: '#ffffffff'
            pressed-text-color: '#ffffe080'
        }
    }
}
Button {
    id: ConfirmButton
    width: 240
    height: 84
    text: 'Confirm'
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
