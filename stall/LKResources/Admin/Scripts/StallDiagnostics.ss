// The stall diagnostics: the stall's identity, network, store link and devices, with the admin menu.
Rectangle {
    id: backdrop
    anchors: fill
    color: '#ff1d3557'
}
Item {
    id: TopMenu
    anchors: horizontal-center|top
    padding-top: 20
    width: 1040
    height: 84
    Button {
        id: StallSetupButton
        x: 0
        y: 0
        width: 196
        height: 84
        text: 'Stall Setup'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        font-size: 24
    }
    Button {
        id: LogOffButton
        x: 212
        y: 0
        width: 196
        height: 84
        text: 'Log Off'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        font-size: 24
    }
    Button {
        id: RestartButton
        x: 424
        y: 0
        width: 196
        height: 84
        text: 'Restart'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        font-size: 24
    }
    Button {
        id: RefreshButton
        x: 636
        y: 0
        width: 196
        height: 84
        text: 'Refresh'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        font-size: 24
    }
    Button {
        id: SonarButton
        x: 848
        y: 0
        width: 196
        height: 84
        text: 'Sonar'
        image-idle: 'Images/Buttons/face_idle.png'
        image-pressed: 'Images/Buttons/face_pressed.png'
        image-disabled: 'Images/Buttons/face_disabled.png'
        text-color: '#ffffffff'
        pressed-text-color: '#ffffe080'
        font-size: 24
    }
}
Item {
    id: Labels
    anchors: horizontal-center|top
    padding-top: 130
    width: 1000
    height: 680
    BoxedText { id: Store x: 0 y: 640 width: 380 height: 38 text: 'Store Number' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: Stall x: 0 y: 600 width: 380 height: 38 text: 'Stall Number' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: ComputerName x: 0 y: 560 width: 380 height: 38 text: 'Computer Name' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: SystemTime x: 0 y: 520 width: 380 height: 38 text: 'System Time' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: CurrentVersion x: 0 y: 480 width: 380 height: 38 text: 'Software Version' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: IPAddress x: 0 y: 440 width: 380 height: 38 text: 'IP Address' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: Subnet x: 0 y: 400 width: 380 height: 38 text: 'Subnet Mask' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: Gateway x: 0 y: 360 width: 380 height: 38 text: 'Default Gateway' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: PrimaryDNS x: 0 y: 320 width: 380 height: 38 text: 'Primary DNS' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: SecondaryDNS x: 0 y: 280 width: 380 height: 38 text: 'Secondary DNS' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: AccessPoint x: 0 y: 240 width: 380 height: 38 text: 'Access Point' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: StoreConn x: 0 y: 160 width: 380 height: 38 text: 'Store Link' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: CardReaderStatus x: 0 y: 120 width: 380 height: 38 text: 'Card Reader' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: CarDetectionStatus x: 0 y: 40 width: 380 height: 38 text: 'Car Detection' font-size: 22 color: '#ffa9a9a9' }
    BoxedText { id: RedPressmon x: 0 y: 0 width: 380 height: 38 text: 'Red Button' font-size: 22 color: '#ffa9a9a9' }
}
Item {
    id: Titles
    anchors: horizontal-center|top
    padding-top: 130
    width: 1000
    height: 680
    Text { id: StoreConnection x: 0 y: 200 width: 1000 height: 38 text: '' font-name: Tahoma font-size: 24 color: '#ffffe080' horizontal-alignment: near vertical-alignment: center font-weight: bold }
    Text { id: CardDetectStatus x: 0 y: 80 width: 1000 height: 38 text: '' font-name: Tahoma font-size: 24 color: '#ffffe080' horizontal-alignment: near vertical-alignment: center font-weight: bold }
}
Item {
    id: Values
    anchors: horizontal-center|top
    padding-top: 130
    width: 1000
    height: 680
    Text { id: Store x: 400 y: 640 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: Stall x: 400 y: 600 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: ComputerName x: 400 y: 560 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: SystemTime x: 400 y: 520 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: CurrentVersion x: 400 y: 480 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: IPAddress x: 400 y: 440 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: Subnet x: 400 y: 400 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: Gateway x: 400 y: 360 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: PrimaryDNS x: 400 y: 320 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: SecondaryDNS x: 400 y: 280 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: AccessPoint x: 400 y: 240 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: StoreConn x: 400 y: 160 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: CardReaderStatus x: 400 y: 120 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: CarDetectionStatus x: 400 y: 40 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
    Text { id: RedPressmon x: 400 y: 0 width: 600 height: 38 text: '' font-name: Tahoma font-size: 22 color: '#ffffffff' horizontal-alignment: near vertical-alignment: center }
}
Button {
    id: ContinueButton
    width: 240
    height: 84
    text: 'Continue'
    image-idle: 'Images/Buttons/face_idle.png'
    image-pressed: 'Images/Buttons/face_pressed.png'
    image-disabled: 'Images/Buttons/face_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
    anchors: right|bottom
    padding-right: 40
    padding-bottom: 30
}
BoxedText { id: ImageVersion anchors: left|bottom padding-left: 20 padding-bottom: 10 width: 600 height: 30 font-size: 18 color: '#ffa9a9a9' }
