// The hotspot (a two-second hold), an observed area and an observed image button.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff303840'
    }
    Rectangle {
        id: hotspotBackdrop
        x: 100
        y: 600
        width: 400
        height: 300
        color: '#ff605020'
    }
    Hotspot {
        id: hotspot
        x: 100
        y: 600
        width: 400
        height: 300
        hold-duration: 2000
    }
    Rectangle {
        id: areaBackdrop
        x: 700
        y: 600
        width: 400
        height: 300
        color: '#ff204060'
    }
    ObservationMouseArea {
        id: area
        x: 700
        y: 600
        width: 400
        height: 300
        observation-screen-name: 'GalleryArea'
        control-id: 'area-1'
        touch-color: '#ff40c0ff'
    }
    Button {
        id: observedButton
        x: 1300
        y: 690
        width: 360
        height: 120
        text: 'Observed'
        observation-screen-name: 'GalleryButton'
        control-id: 'button-1'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
}
