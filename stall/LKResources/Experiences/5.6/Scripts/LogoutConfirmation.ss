// The tray's log-out question, on the main layer: the controller slides "Base" in from the left.
// Drawn into a surface of its own: only layers reach the screen.
property logout-text Base.LogoutArea.label.text
property logout-area-padding-bottom Base.LogoutArea.padding-bottom
property logout-cancel-padding-bottom Base.CancelArea.padding-bottom
Layer {
    id: Base
    anchors: left|bottom
    padding-left: 0
    padding-bottom: 170
    width: 760
    height: 140
    Rectangle {
        id: panel
        anchors: fill
        color: '#f018283a'
        rounded-corners: top-right|bottom-right
        x-radius: 24
        y-radius: 24
    }
    ModalButton {
        id: LogoutArea
        anchors: left|bottom
        padding-left: 30
        width: 420
        height: 110
        face-image: 'Images/modal_button_idle.png'
        ObservationMouseArea {
            id: LogoutButton
            anchors: fill
            observation-screen-name: 'LogoutConfirmation'
            control-id: 'logout'
        }
    }
    ModalButton {
        id: CancelArea
        anchors: right|bottom
        padding-right: 30
        width: 260
        height: 110
        face-image: 'Images/modal_button_pressed.png'
        text: 'X'
        ObservationMouseArea {
            id: CancelButton
            anchors: fill
            observation-screen-name: 'LogoutConfirmation'
            control-id: 'cancel'
        }
    }
}
