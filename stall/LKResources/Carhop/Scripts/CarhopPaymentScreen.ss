// The carhop payment screen: who serves, what is paid, the payment prompt and the customer corner.
Rectangle {
    id: background
    anchors: fill
    color: '#ff3a1f0a'
}
BoxedText { id: CarhopName anchors: left|top padding-left: 40 padding-top: 40 width: 560 height: 56 font-size: 30 font-weight: bold color: '#ffffc040' }
BoxedText { id: TicketNumber anchors: left|top padding-left: 40 padding-top: 90 width: 560 height: 56 font-size: 40 font-weight: bold }
BoxedText { id: SubTicketNumber anchors: left|top padding-left: 40 padding-top: 150 width: 560 height: 56 font-size: 32 font-weight: bold color: '#ffa9a9a9' }
CarhopPaymentPrompt {
    id: CarhopPaymentPrompt
    anchors: horizontal-center|vertical-center
    padding-top: 40
    width: 1000
    height: 560
}
Button {
    id: ExitButton
    width: 220
    height: 84
    text: 'Exit'
    image-idle: 'Images/Buttons/face_idle.png'
    image-pressed: 'Images/Buttons/face_pressed.png'
    image-disabled: 'Images/Buttons/face_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
    anchors: horizontal-center|bottom
    padding-bottom: 40
    padding-right: 390
}
Button {
    id: PreviousButton
    width: 220
    height: 84
    text: 'Previous'
    image-idle: 'Images/Buttons/face_idle.png'
    image-pressed: 'Images/Buttons/face_pressed.png'
    image-disabled: 'Images/Buttons/face_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
    anchors: horizontal-center|bottom
    padding-bottom: 40
}
Button {
    id: NextButton
    width: 220
    height: 84
    text: 'Done'
    image-idle: 'Images/Buttons/face_idle.png'
    image-pressed: 'Images/Buttons/face_pressed.png'
    image-disabled: 'Images/Buttons/face_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
    anchors: horizontal-center|bottom
    padding-bottom: 40
    padding-left: 390
}
Item {
    id: CustomerBase
    anchors: right|top
    padding-right: 30
    padding-top: 30
    width: 420
    height: 170
    Rectangle {
        id: StallNumberArea
        anchors: fill
        color: '#ff5a2d0c'
        border-color: '#ffffc040'
        border-thickness: 2
        visible: false
        Text {
            id: StallNumberText
            x: 20
            y: 60
            width: 200
            height: 50
            text: ''
            font-name: Tahoma
            font-size: 30
            color: '#ffa9a9a9'
            horizontal-alignment: near
            vertical-alignment: center
            font-weight: bold
        }
        Text {
            id: StallNumber
            x: 220
            y: 60
            width: 180
            height: 50
            text: ''
            font-name: Tahoma
            font-size: 40
            color: '#ffffffff'
            horizontal-alignment: near
            vertical-alignment: center
            font-weight: bold
        }
    }
    Item {
        id: CustomerInfoArea
        anchors: fill
        visible: false
        Rectangle {
            id: box
            anchors: fill
            color: '#ff5a2d0c'
            border-color: '#ffffc040'
            border-thickness: 2
        }
        Image {
            id: DefaultCustomerImage
            anchors: left|vertical-center
            padding-left: 15
            width: 140
            height: 140
            image-src: 'Images/empty_profile.png'
            preserve-aspect-ratio: true
        }
        Image {
            id: CustomerImage
            anchors: left|vertical-center
            padding-left: 15
            width: 140
            height: 140
            image-src: ''
            preserve-aspect-ratio: true
            visible: false
        }
        CarhopRichText {
            id: CustomerText
            anchors: fill
            padding-left: 170
            padding-right: 10
            text: ''
            font-name: Tahoma
            font-size: 36
            color: '#ffffffff'
            vertical-alignment: center
        }
        MouseArea {
            id: CustomerLogoutButton
            anchors: fill
        }
    }
    Item {
        id: LogoutArea
        anchors: fill
        visible: false
        CarhopChoice {
            id: LogoutArea
            anchors: left|top|bottom
            width: 205
            color: '#ffb03020'
            text: 'Log out'
            MouseArea { id: LogoutButton anchors: fill }
        }
        CarhopChoice {
            id: CancelArea
            anchors: right|top|bottom
            width: 205
            color: '#ff606060'
            text: 'Cancel'
            MouseArea { id: CancelButton anchors: fill }
        }
    }
}
