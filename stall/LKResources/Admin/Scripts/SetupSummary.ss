// The set-up's summary: the values gathered, and save, start again or redo the red button.
TitledBackdrop {
    id: background
    anchors: fill
    color: '#ff1d3557'
    title-text: 'Setup Summary'
    Button {
        id: reconfigure_redbtn
        width: 300
        height: 84
        text: 'Red Button'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: horizontal-center|bottom
        padding-right: 330
        padding-bottom: 60
    }
    Button {
        id: retry
        width: 300
        height: 84
        text: 'Start Again'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: horizontal-center|bottom
        padding-bottom: 60
    }
    Button {
        id: save
        width: 300
        height: 84
        text: 'Save'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: horizontal-center|bottom
        padding-left: 330
        padding-bottom: 60
    }
}
Item {
    id: Labels
    anchors: horizontal-center|top
    padding-top: 170
    width: 900
    height: 480
    BoxedText { id: hardware_type x: 0 y: 400 width: 420 height: 70 text: 'Stall type:' font-size: 30 color: '#ffa9a9a9' }
    BoxedText { id: hardware_network x: 0 y: 320 width: 420 height: 70 text: 'Network type:' font-size: 30 color: '#ffa9a9a9' }
    BoxedText { id: stall_number x: 0 y: 240 width: 420 height: 70 text: 'Stall number:' font-size: 30 color: '#ffa9a9a9' }
    BoxedText { id: store_number x: 0 y: 160 width: 420 height: 70 text: 'Store number:' font-size: 30 color: '#ffa9a9a9' }
    BoxedText { id: time_zone x: 0 y: 80 width: 420 height: 70 text: 'Time zone:' font-size: 30 color: '#ffa9a9a9' }
    BoxedText { id: red_button_type x: 0 y: 0 width: 420 height: 70 text: 'Red button:' font-size: 30 color: '#ffa9a9a9' }
}
Item {
    id: Values
    anchors: horizontal-center|top
    padding-top: 170
    width: 900
    height: 480
    Text { id: hardware_type x: 460 y: 400 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: hardware_network x: 460 y: 320 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: stall_number x: 460 y: 240 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: store_number x: 460 y: 160 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: time_zone x: 460 y: 80 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: red_button_type x: 460 y: 0 width: 440 height: 70 text: '' font-name: Tahoma font-size: 30 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center font-weight: bold }
}
