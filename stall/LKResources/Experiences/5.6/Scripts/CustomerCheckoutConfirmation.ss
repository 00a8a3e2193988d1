// The customer's check-out question over the whole screen: the controller zooms "base" out of the centre.
// Drawn into a surface of its own: only layers reach the screen.
property text base.panel.message.text
property yes-text base.yes.text
property cancel-text base.cancel.text
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: shade
        anchors: fill
        color: '#b0000000'
    }
    Rectangle {
        id: panel
        anchors: horizontal-center|vertical-center
        width: 900
        height: 420
        color: '#ffffffff'
        rounded-corners: all
        x-radius: 24
        y-radius: 24
        Text {
            id: message
            anchors: left|right|top
            padding-left: 60
            padding-right: 60
            padding-top: 60
            height: 180
            font-name: Tahoma
            font-size: 40
            font-weight: bold
            color: '#ff18283a'
            horizontal-alignment: center
        }
    }
    Button {
        id: yes
        anchors: horizontal-center|vertical-center
        padding-left: 440
        padding-bottom: 240
        width: 300
        height: 100
        image-idle: 'Images/modal_button_idle.png'
        image-pressed: 'Images/modal_button_pressed.png'
        observation-screen-name: 'CustomerCheckoutConfirmation'
        control-id: 'yes'
    }
    Button {
        id: cancel
        anchors: horizontal-center|vertical-center
        padding-right: 440
        padding-bottom: 240
        width: 300
        height: 100
        image-idle: 'Images/modal_button_idle.png'
        image-pressed: 'Images/modal_button_pressed.png'
        observation-screen-name: 'CustomerCheckoutConfirmation'
        control-id: 'cancel'
    }
}
