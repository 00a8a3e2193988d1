// The payment menu: a banner and three cards (cash, card, phone app) that rise in from below, or a message alone.
// The "new" badge rides on the app card; its ring pulses while the phone app is available. What moves is a layer of
// its own, so the still background is not redrawn for it.
// Drawn into a surface of its own: only layers reach the screen.
property banner-text base.top_banner.banner.text.text
property banner-text-visible base.top_banner.visible
property main-text base.main_text.text
property main-text-visible base.main_text.visible
property left-card-visible base.card_left.visible
property center-card-visible base.card_center.visible
property right-card-visible base.card_right.visible
property new-content-visible base.card_right_new.visible
property mobile-code-visible base.mobile_code.visible
property left-card-image base.card_left.image.image-src
property center-card-image base.card_center.image.image-src
property right-card-image base.card_right.image.image-src
property new-content-offset-left base.card_right_new.content.padding-left
property new-content-offset-bottom base.card_right_new.content.padding-bottom
property new-ring-visible base.card_right_new.content.ring.visible
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff14202e'
    }
    Layer {
        id: top_banner
        x: 0
        y: 880
        width: 1920
        height: 200
        visible: false
        TopBanner { id: banner anchors: fill }
    }
    Text {
        id: main_text
        anchors: fill
        padding-left: 200
        padding-right: 200
        padding-top: 420
        visible: false
        font-name: Tahoma
        font-size: 56
        font-weight: bold
        color: '#ffffffff'
    }
    Layer {
        id: card_left
        x: 180
        y: 260
        width: 480
        height: 520
        visible: false
        Image {
            id: image
            anchors: fill
            image-src: 'payment_menu_cash.png'
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Layer {
        id: card_center
        x: 720
        y: 260
        width: 480
        height: 520
        visible: false
        Image {
            id: image
            anchors: fill
            image-src: 'payment_menu_card.png'
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Layer {
        id: card_right
        x: 1260
        y: 260
        width: 480
        height: 520
        visible: false
        Image {
            id: image
            anchors: fill
            image-src: 'payment_menu_app.png'
        }
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Item {
        id: card_right_disabled
        x: 1260
        y: 260
        width: 480
        height: 520
        visible: false
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    Layer {
        id: card_right_new
        x: 1640
        y: 700
        width: 140
        height: 140
        visible: false
        Item {
            id: content
            anchors: left|bottom
            width: 120
            height: 120
            Image {
                id: badge
                anchors: fill
                image-src: 'payment_menu_new.png'
            }
            Layer {
                id: ring
                x: 0
                y: 0
                width: 120
                height: 120
                visible: false
                Image {
                    id: image
                    anchors: fill
                    image-src: 'payment_menu_new_ring.png'
                }
            }
        }
    }
    Text {
        id: mobile_code
        anchors: left|right|bottom
        padding-left: 200
        padding-bottom: 120
        height: 60
        visible: false
        font-name: Tahoma
        font-size: 36
        color: '#ffffffff'
    }
}
