// The sonar analysis screen: run, save and back in its left side bar.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Sonar Analysis' }
Rectangle {
    id: leftSidebar
    anchors: left|top|bottom
    width: 300
    color: '#ff243f66'
    Button {
        id: RunStopButton
        width: 260
        height: 84
        text: 'Run / Stop'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: left|top
        padding-left: 20
        padding-top: 140
    }
    Button {
        id: SaveButton
        width: 260
        height: 84
        text: 'Save'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: left|top
        padding-left: 20
        padding-top: 250
    }
    Button {
        id: BackButton
        width: 260
        height: 84
        text: 'Back'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        anchors: left|top
        padding-left: 20
        padding-top: 360
    }
}
