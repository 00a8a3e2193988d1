// The toggle buttons: image and colour-only, off, on and disabled.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff303840'
    }
    ToggleButton {
        id: toggle
        x: 100
        y: 700
        width: 360
        height: 120
        text: 'Toggle'
        toggled: false
        disabled: false
        image-idle: 'Images/Buttons/face_idle.png'
        image-toggling: 'Images/Buttons/face_toggling.png'
        image-toggled: 'Images/Buttons/face_toggled.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        toggling-text-color: '#ff202020'
        toggled-text-color: '#ffffffff'
        disabled-text-color: '#ffd0d0d0'
        text-toggling-padding-top: 8
    }
    ToggleButton {
        id: toggleOn
        x: 520
        y: 700
        width: 360
        height: 120
        text: 'On'
        toggled: true
        disabled: false
        image-idle: 'Images/Buttons/face_idle.png'
        image-toggling: 'Images/Buttons/face_toggling.png'
        image-toggled: 'Images/Buttons/face_toggled.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        toggling-text-color: '#ff202020'
        toggled-text-color: '#ffffffff'
        disabled-text-color: '#ffd0d0d0'
        text-toggling-padding-top: 8
    }
    ToggleButton {
        id: toggleDisabled
        x: 940
        y: 700
        width: 360
        height: 120
        text: 'Disabled'
        toggled: false
        disabled: true
        image-idle: 'Images/Buttons/face_idle.png'
        image-toggling: 'Images/Buttons/face_toggling.png'
        image-toggled: 'Images/Buttons/face_toggled.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        toggling-text-color: '#ff202020'
        toggled-text-color: '#ffffffff'
        disabled-text-color: '#ffd0d0d0'
        text-toggling-padding-top: 8
    }
    SimpleToggleButton {
        id: simpleToggle
        x: 100
        y: 300
        width: 360
        height: 120
        text: 'Simple'
        toggled: false
        disabled: false
    }
    SimpleToggleButton {
        id: simpleToggleOn
        x: 520
        y: 300
        width: 360
        height: 120
        text: 'On'
        toggled: true
        disabled: false
    }
    SimpleToggleButton {
        id: simpleToggleDisabled
        x: 940
        y: 300
        width: 360
        height: 120
        text: 'Disabled'
        toggled: false
        disabled: true
    }
}
