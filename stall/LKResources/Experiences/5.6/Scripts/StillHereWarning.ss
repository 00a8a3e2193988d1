// Asks a checked-in customer whether they are still there, on the main layer; faded in and out.
// Drawn into a surface of its own: only layers reach the screen. The button sits below the middle by its top
// padding, so that a press moves it down by its bottom padding (5) and the release puts it back (0).
property message-text Base.panel.message.text
property button-text Base.ButtonBackground.label.text
property button-padding-bottom Base.ButtonBackground.padding-bottom
Layer {
    id: Base
    anchors: fill
    Rectangle {
        id: shade
        anchors: fill
        color: '#b0000000'
    }
    Rectangle {
        id: panel
        anchors: horizontal-center|vertical-center
        width: 1000
        height: 460
        color: '#ffffffff'
        rounded-corners: all
        x-radius: 24
        y-radius: 24
        Image {
            id: clock
            anchors: horizontal-center|top
            padding-top: 40
            width: 96
            height: 96
            image-src: 'Images/still_here_clock.png'
        }
        Text {
            id: message
            anchors: left|right|top
            padding-left: 60
            padding-right: 60
            padding-top: 160
            height: 120
            font-name: Tahoma
            font-size: 44
            font-weight: bold
            color: '#ff18283a'
        }
    }
    ModalButton {
        id: ButtonBackground
        anchors: horizontal-center|vertical-center
        padding-top: -140
        width: 420
        height: 110
        face-image: 'Images/modal_button_idle.png'
        text-padding-left: 40
        font-size: 40
        ObservationMouseArea {
            id: StillHereButton
            anchors: fill
            observation-screen-name: 'StillHereWarning'
            control-id: 'stillhere'
        }
    }
}
