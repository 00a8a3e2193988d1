// The carhop login screen: the security code typed on a keypad, shown masked.
TitledBackdrop {
    id: Backdrop
    anchors: fill
    color: '#ff3a1f0a'
    title-text: 'Carhop Login'
}
CarhopKeypadPanel {
    id: Container
    anchors: horizontal-center|vertical-center
    width: 1000
    height: 1000
    error-y: 700
    Text {
        id: Prompt
        x: 0
        y: 860
        width: 1000
        height: 60
        text: 'Enter your security code.'
        font-name: Tahoma
        font-size: 32
        color: '#ffffffff'
        horizontal-alignment: center
        vertical-alignment: center
    }
    CarhopField {
        id: Input
        x: 150
        y: 760
        width: 700
        height: 90
    }
}
Hotspot {
    id: AdminLeft
    anchors: left|top
    width: 160
    height: 160
    hold-duration: 2000
}
Hotspot {
    id: AdminRight
    anchors: right|top
    width: 160
    height: 160
    hold-duration: 2000
}
