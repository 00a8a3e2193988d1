// A Media item over a clip, and a button that hides and shows it.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff303840'
    }
    Media {
        id: media
        x: 640
        y: 400
        width: 640
        height: 480
    }
    Button {
        id: toggle
        x: 780
        y: 150
        width: 360
        height: 120
        text: 'Hide / show'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
    }
}
