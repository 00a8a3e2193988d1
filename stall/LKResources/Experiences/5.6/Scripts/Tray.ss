// The tray: the band along the top of every 5.6 screen. Left: the customer (picture and name) or the stall
// number; middle: the message or the order timeline; right: the receipt arrows, the totals and the language
// button. The red-button bar and the two covers used by the goodbye lie over everything.
property customer-visible customer-base.visible
property customer-opacity-visible customer-base.base_opacity_layer.visible
property customer-main-area-opacity-visible customer-base.mainArea_item.mainArea_opacity_layer.visible
property customer-main-area-bg-visible customer-base.mainArea_item.background.visible
property customer-main-area-item-visible customer-base.mainArea_item.visible
property customer-accent-line-bg-visible customer-base.accentLineBackground.visible
property customer-main-area-message-visible customer-base.mainArea_item.message.visible
property customer-main-area-timeline-visible customer-base.mainArea_item.timeline.visible
property customer-main-area-text customer-base.mainArea_item.message.text
property customer-accent-line-color customer-base.topAccentLine.color
property customer-main-area-padding-left customer-base.mainArea_item.padding-left
property timeline-padding-left customer-base.mainArea_item.timeline.padding-left
property customer-scrollup-visible customer-base.ReceiptUpArrow.visible
property customer-scrolldown-visible customer-base.ReceiptDownArrow.visible
property customer-scrollup-disabled customer-base.ReceiptUpArrow.disabled
property customer-scrolldown-disabled customer-base.ReceiptDownArrow.disabled
property customer-totals-visible customer-base.totals.visible
property customer-totals-tax customer-base.totals.tax.text
property customer-totals-total customer-base.totals.total.text
property customer-spanish-visible customer-base.SpanishButtonBackground.visible
property customer-spanish-text customer-base.SpanishButtonBackground.SpanishButton.text
property customer-stall-number-area-visible customer-base.stallNumberArea.visible
property customer-stall-number-area-text customer-base.stallNumberArea.label.text
property customer-stall-number-area-number customer-base.stallNumberArea.number.text
property customer-info-area-visible customer-base.customerInfoArea.visible
property customer-info-area-text customer-base.customerInfoArea.name.text
property customer-info-padding-bottom customer-base.customerInfoArea.name.padding-bottom
property customer-image-padding-top customer-base.customerInfoArea.picture.padding-top
property customer-default-image-visible customer-base.customerInfoArea.picture.defaultImage.visible
property customer-image-visible customer-base.customerInfoArea.picture.profileImage.visible
property customer-image-source customer-base.customerInfoArea.picture.profileImage.image-src
property red-button-visible customer-base.red-button-base.visible
property red-button-text customer-base.red-button-base.red-button-text-layer.label.text
property timeline-order-text customer-base.mainArea_item.timeline.order.caption.text
property timeline-pay-text customer-base.mainArea_item.timeline.pay.caption.text
property timeline-cooking-text customer-base.mainArea_item.timeline.cooking.caption.text
property timeline-deliver-text customer-base.mainArea_item.timeline.deliver.caption.text
property timeline-order-opacity customer-base.mainArea_item.timeline.order.opacity
property timeline-pay-opacity customer-base.mainArea_item.timeline.pay.opacity
property timeline-cooking-opacity customer-base.mainArea_item.timeline.cooking.opacity
property timeline-deliver-opacity customer-base.mainArea_item.timeline.deliver.opacity
property timeline-bar-order-pay-opacity customer-base.mainArea_item.timeline.barOrderPay.opacity
property timeline-bar-pay-cooking-opacity customer-base.mainArea_item.timeline.barPayCooking.opacity
property timeline-bar-cooking-deliver-opacity customer-base.mainArea_item.timeline.barCookingDeliver.opacity
property timeline-pay-image-visible customer-base.mainArea_item.timeline.pay.done.visible
property timeline-pay-button-disabled customer-base.mainArea_item.timeline.pay.PayButton.disabled
property timeline-deliver-image-visible customer-base.mainArea_item.timeline.deliver.image.visible
property timeline-cooking-loading-visible customer-base.mainArea_item.timeline.cooking.image-loading.visible
property timeline-deliver-loading-visible customer-base.mainArea_item.timeline.deliver.image-loading.visible
Item {
    id: customer-base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff16202c'
    }
    Rectangle {
        id: accentLineBackground
        anchors: left|right|top
        height: 10
        color: '#ff0c121a'
    }
    Rectangle {
        id: topAccentLine
        anchors: left|right|top
        height: 6
        color: '#ffeed713'
    }
    Item {
        id: stallNumberArea
        anchors: left|top|bottom
        width: 150
        Text {
            id: label
            anchors: left|right|top
            padding-left: 20
            padding-top: 24
            height: 40
            font-name: Tahoma
            font-size: 24
            color: '#ffb8c4d0'
        }
        Text {
            id: number
            anchors: left|right|top
            padding-left: 20
            padding-top: 64
            height: 72
            font-name: Tahoma
            font-size: 56
            font-weight: bold
            color: '#ffffffff'
        }
    }
    Item {
        id: customerInfoArea
        visible: false
        anchors: left|top|bottom
        width: 400
        Item {
            id: picture
            anchors: left|top
            padding-left: 24
            padding-top: 20
            width: 120
            height: 120
            Image {
                id: defaultImage
                anchors: fill
                image-src: 'Images/tray_default_profile.png'
            }
            Image {
                id: profileImage
                visible: false
                anchors: fill
                preserve-aspect-ratio: true
            }
        }
        Text {
            id: name
            anchors: left|right|bottom
            padding-left: 160
            padding-bottom: 40
            height: 80
            font-name: Tahoma
            font-size: 34
            font-weight: bold
            color: '#ffffffff'
        }
        ObservationMouseArea {
            id: LogoutButton
            anchors: fill
            observation-screen-name: 'Tray'
            control-id: 'LogoutButton'
        }
    }
    Item {
        id: mainArea_item
        anchors: fill
        padding-left: 150
        padding-right: 640
        padding-bottom: 10
        Rectangle {
            id: background
            anchors: fill
            color: '#ff1f2d3d'
        }
        Text {
            id: message
            anchors: fill
            padding-left: 30
            padding-top: 50
            font-name: Tahoma
            font-size: 40
            font-weight: bold
            color: '#ffffffff'
        }
        Item {
            id: timeline
            visible: false
            anchors: fill
            padding-left: 400
            Layer {
                id: barOrderPay
                x: 90
                y: 84
                width: 150
                height: 6
                Rectangle {
                    id: bar
                    anchors: fill
                    color: '#ffeed713'
                }
            }
            Layer {
                id: barPayCooking
                x: 330
                y: 84
                width: 150
                height: 6
                Rectangle {
                    id: bar
                    anchors: fill
                    color: '#ffeed713'
                }
            }
            Layer {
                id: barCookingDeliver
                x: 570
                y: 84
                width: 150
                height: 6
                Rectangle {
                    id: bar
                    anchors: fill
                    color: '#ffeed713'
                }
            }
            Layer {
                id: order
                x: 0
                y: 0
                width: 90
                height: 150
                Image {
                    id: image
                    x: 9
                    y: 51
                    width: 72
                    height: 72
                    image-src: 'Images/tray_timeline_order.png'
                }
                Text {
                    id: caption
                    x: 0
                    y: 10
                    width: 90
                    height: 36
                    font-name: Tahoma
                    font-size: 22
                    color: '#ffffffff'
                }
            }
            Layer {
                id: pay
                x: 240
                y: 0
                width: 90
                height: 150
                Image {
                    id: image
                    x: 9
                    y: 51
                    width: 72
                    height: 72
                    image-src: 'Images/tray_timeline_pay.png'
                }
                Image {
                    id: done
                    visible: false
                    x: 54
                    y: 99
                    width: 36
                    height: 36
                    image-src: 'Images/tray_timeline_done.png'
                }
                Text {
                    id: caption
                    x: 0
                    y: 10
                    width: 90
                    height: 36
                    font-name: Tahoma
                    font-size: 22
                    color: '#ffffffff'
                }
                Button {
                    id: PayButton
                    x: 0
                    y: 40
                    width: 90
                    height: 100
                    text: ''
                    observation-screen-name: 'Tray'
                    control-id: 'PayButton'
                }
            }
            Layer {
                id: cooking
                x: 480
                y: 0
                width: 90
                height: 150
                Image {
                    id: image
                    x: 9
                    y: 51
                    width: 72
                    height: 72
                    image-src: 'Images/tray_timeline_cooking.png'
                }
                Layer {
                    id: image-loading
                    visible: false
                    x: 1
                    y: 43
                    width: 88
                    height: 88
                    Image {
                        id: spinner
                        anchors: fill
                        image-src: 'Images/tray_timeline_spinner.png'
                    }
                }
                Text {
                    id: caption
                    x: 0
                    y: 10
                    width: 90
                    height: 36
                    font-name: Tahoma
                    font-size: 22
                    color: '#ffffffff'
                }
            }
            Layer {
                id: deliver
                x: 720
                y: 0
                width: 90
                height: 150
                Layer {
                    id: image
                    x: 9
                    y: 51
                    width: 72
                    height: 72
                    Image {
                        id: picture
                        anchors: fill
                        image-src: 'Images/tray_timeline_deliver.png'
                    }
                }
                Layer {
                    id: image-loading
                    visible: false
                    x: 1
                    y: 43
                    width: 88
                    height: 88
                    Image {
                        id: spinner
                        anchors: fill
                        image-src: 'Images/tray_timeline_spinner.png'
                    }
                }
                Text {
                    id: caption
                    x: 0
                    y: 10
                    width: 90
                    height: 36
                    font-name: Tahoma
                    font-size: 22
                    color: '#ffffffff'
                }
            }
        }
        Layer {
            id: mainArea_opacity_layer
            visible: false
            anchors: fill
            Rectangle {
                id: cover
                anchors: fill
                color: '#ff1f2d3d'
            }
        }
    }
    Button {
        id: ReceiptUpArrow
        visible: false
        anchors: right|top
        padding-right: 556
        padding-top: 38
        width: 84
        height: 84
        text: ''
        image-idle: 'Images/tray_arrow_up.png'
        image-pressed: 'Images/tray_arrow_up.png'
        image-disabled: 'Images/tray_arrow_up.png'
        observation-screen-name: 'Tray'
        control-id: 'ReceiptUpArrow'
    }
    Button {
        id: ReceiptDownArrow
        visible: false
        anchors: right|top
        padding-right: 466
        padding-top: 38
        width: 84
        height: 84
        text: ''
        image-idle: 'Images/tray_arrow_down.png'
        image-pressed: 'Images/tray_arrow_down.png'
        image-disabled: 'Images/tray_arrow_down.png'
        observation-screen-name: 'Tray'
        control-id: 'ReceiptDownArrow'
    }
    Item {
        id: totals
        visible: false
        anchors: right|top|bottom
        padding-right: 228
        width: 234
        Text {
            id: tax
            anchors: left|right|top
            padding-top: 30
            height: 44
            font-name: Tahoma
            font-size: 24
            color: '#ffb8c4d0'
        }
        Text {
            id: total
            anchors: left|right|top
            padding-top: 78
            height: 50
            font-name: Tahoma
            font-size: 28
            font-weight: bold
            color: '#ffffffff'
        }
    }
    Item {
        id: SpanishButtonBackground
        visible: false
        anchors: right|top
        padding-right: 20
        padding-top: 38
        width: 200
        height: 84
        Button {
            id: SpanishButton
            anchors: fill
            text: ''
            image-idle: 'Images/tray_button.png'
            image-pressed: 'Images/tray_button_pressed.png'
            image-disabled: 'Images/tray_button.png'
            observation-screen-name: 'Tray'
            control-id: 'SpanishButton'
        }
    }
    Layer {
        id: red-button-base
        visible: false
        anchors: fill
        padding-left: 400
        Rectangle {
            id: fill
            anchors: fill
            color: '#ffc72015'
        }
        Layer {
            id: red-button-text-layer
            x: 0
            y: 0
            width: 1520
            height: 160
            Text {
                id: label
                anchors: fill
                padding-left: 40
                padding-top: 50
                font-name: Tahoma
                font-size: 44
                font-weight: bold
                color: '#ffffffff'
            }
        }
    }
    Layer {
        id: base_opacity_layer
        visible: false
        anchors: fill
        Rectangle {
            id: cover
            anchors: fill
            color: '#ff16202c'
        }
    }
}
