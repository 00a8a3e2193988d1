// The carhop payment prompt: title, amounts, card pictures, and the logo or a side message.
Rectangle {
    id: Dialog
    anchors: fill
    color: '#ff5a2d0c'
    border-color: '#ffffc040'
    border-thickness: 3
    Item {
        id: TitleBar
        anchors: left|right|top
        height: 150
        Item {
            id: TitleTextArea
            anchors: fill
            Text {
                id: TitleText
                anchors: fill
                padding-top: -34
                text: ''
                font-name: Tahoma
                font-size: 32
                font-weight: bold
                color: '#ffffffff'
                horizontal-alignment: center
                vertical-alignment: center
            }
            Text {
                id: SubTitleText
                anchors: left|right|bottom
                padding-bottom: 14
                height: 44
                text: ''
                font-name: Tahoma
                font-size: 28
                color: 'white'
                horizontal-alignment: center
                vertical-alignment: center
            }
        }
    }
    Item {
        id: Content
        anchors: fill
        padding-top: 150
        padding-left: 30
        padding-right: 30
        padding-bottom: 30
        Item {
            id: TableArea
            anchors: left|top|bottom
            width: 580
            Item {
                id: PaymentTable1By2
                anchors: left|right|top
                height: 60
                visible: false
                BoxedText { id: Label x: 0 y: 0 width: 330 height: 56 font-size: 20 }
                BoxedText { id: Value x: 340 y: 0 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
            }
            Item {
                id: PaymentTable2By2
                anchors: left|right|top
                height: 120
                visible: false
                BoxedText { id: TopLabel x: 0 y: 60 width: 330 height: 56 font-size: 20 }
                BoxedText { id: TopValue x: 340 y: 60 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
                BoxedText { id: BottomLabel x: 0 y: 0 width: 330 height: 56 font-size: 20 }
                BoxedText { id: BottomValue x: 340 y: 0 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
            }
            Item {
                id: PaymentTable3By2
                anchors: left|right|top
                height: 180
                visible: false
                BoxedText { id: TopLabel x: 0 y: 120 width: 330 height: 56 font-size: 20 }
                BoxedText { id: TopValue x: 340 y: 120 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
                BoxedText { id: MiddleLabel x: 0 y: 60 width: 330 height: 56 font-size: 20 }
                BoxedText { id: MiddleValue x: 340 y: 60 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
                BoxedText { id: BottomLabel x: 0 y: 0 width: 330 height: 56 font-size: 20 }
                BoxedText { id: BottomValue x: 340 y: 0 width: 240 height: 56 font-size: 20 font-weight: bold horizontal-alignment: far }
            }
            Item {
                id: CardImages
                anchors: left|right|bottom
                height: 80
                visible: false
                Rectangle {
                    id: Card1
                    x: 0
                    y: 0
                    width: 120
                    height: 76
                    color: '#ff1a4fa0'
                    border-color: '#ffffffff'
                    border-thickness: 2
                    Rectangle {
                        id: stripe
                        anchors: left|right|top
                        padding-top: 14
                        height: 12
                        color: '#ff101010'
                    }
                }
                Rectangle {
                    id: Card2
                    x: 140
                    y: 0
                    width: 120
                    height: 76
                    color: '#ffd04a1a'
                    border-color: '#ffffffff'
                    border-thickness: 2
                    Rectangle {
                        id: stripe
                        anchors: left|right|top
                        padding-top: 14
                        height: 12
                        color: '#ff101010'
                    }
                }
                Rectangle {
                    id: Card3
                    x: 280
                    y: 0
                    width: 120
                    height: 76
                    color: '#ff2a8a4a'
                    border-color: '#ffffffff'
                    border-thickness: 2
                    Rectangle {
                        id: stripe
                        anchors: left|right|top
                        padding-top: 14
                        height: 12
                        color: '#ff101010'
                    }
                }
                Rectangle {
                    id: Card4
                    x: 420
                    y: 0
                    width: 120
                    height: 76
                    color: '#ff6a3aa0'
                    border-color: '#ffffffff'
                    border-thickness: 2
                    Rectangle {
                        id: stripe
                        anchors: left|right|top
                        padding-top: 14
                        height: 12
                        color: '#ff101010'
                    }
                }
            }
        }
        Item {
            id: SideMessageArea
            anchors: right|top|bottom
            width: 340
            Rectangle {
                id: ValkoLogo
                anchors: horizontal-center|vertical-center
                width: 240
                height: 240
                color: '#ffffc040'
                visible: false
                Text {
                    id: word
                    width: 240
                    height: 240
                    text: 'VALKO'
                    font-name: Tahoma
                    font-size: 48
                    color: '#ff2a1606'
                    horizontal-alignment: center
                    vertical-alignment: center
                    font-weight: bold
                    anchors: fill
                }
            }
            BoxedText { id: TextInformationArea anchors: fill visible: false font-size: 28 horizontal-alignment: center }
        }
    }
}
