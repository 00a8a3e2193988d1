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
// The sensor's live readings, as the diagnostics record brings them.
Item {
    id: Labels
    anchors: horizontal-center|top
    padding-top: 200
    width: 1000
    height: 160
    BoxedText { id: SonarStatus x: 0 y: 120 width: 380 height: 38 text: 'Sonar' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: SonarRange x: 0 y: 80 width: 380 height: 38 text: 'Range' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: SonarProximity x: 0 y: 40 width: 380 height: 38 text: 'Proximity' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: CarDetectionStatus x: 0 y: 0 width: 380 height: 38 text: 'Car Detection' font-size: 22 color: '#ffa9a9a9' }
}
Item {
    id: Readings
    anchors: horizontal-center|top
    padding-top: 200
    width: 1000
    height: 160
    Text { id: SonarStatus x: 400 y: 120 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: SonarRange x: 400 y: 80 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: SonarProximity x: 400 y: 40 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: CarDetectionStatus x: 400 y: 0 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
}
