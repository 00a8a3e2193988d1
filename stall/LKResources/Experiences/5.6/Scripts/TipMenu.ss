// The tip menu: keep the change, $1 and $2 on three cards and "not today" below them.
// Drawn into a surface of its own: only layers reach the screen.
property banner-text base.top_banner.text.text
property banner-text-visible base.top_banner.visible
property subtitle-text-1-visible base.subtitle_1.visible
property main-text-visible base.main_text.visible
property left-card-visible base.card_keep_the_change.visible
property center-card-visible base.card_one_dollar_tip.visible
property right-card-visible base.card_two_dollar_tip.visible
property card-bottom-visible base.card_not_today.visible
property left-card-image base.card_keep_the_change.image.image-src
property center-card-image base.card_one_dollar_tip.image.image-src
property right-card-image base.card_two_dollar_tip.image.image-src
property bottom-card-image base.card_not_today.image.image-src
property new-content-offset-left base.card_two_dollar_tip.image.padding-left
property new-content-offset-bottom base.card_two_dollar_tip.image.padding-bottom
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff14202e'
    }
    TopBanner { id: top_banner x: 0 y: 880 width: 1920 height: 200 visible: false }
    Text {
        id: subtitle_1
        x: 180
        y: 800
        width: 1560
        height: 60
        visible: false
        font-name: Tahoma
        font-size: 36
        color: '#ffffffff'
    }
    Text {
        id: main_text
        x: 180
        y: 740
        width: 1560
        height: 60
        visible: false
        font-name: Tahoma
        font-size: 36
        color: '#ffffffff'
    }
    PictureCard { id: card_keep_the_change x: 180 y: 220 width: 480 height: 500 visible: false image-src: 'TippingCardKeepChange.png' }
    PictureCard { id: card_one_dollar_tip x: 720 y: 220 width: 480 height: 500 visible: false image-src: 'TippingCard1.png' }
    PictureCard { id: card_two_dollar_tip x: 1260 y: 220 width: 480 height: 500 visible: false image-src: 'TippingCard2.png' }
    Item {
        id: card_two_dollar_tip_disabled
        x: 1260
        y: 220
        width: 480
        height: 500
        visible: false
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
    PictureCard { id: card_not_today x: 460 y: 40 width: 1000 height: 160 visible: false image-src: 'TippingCardNotToday.png' }
    Item {
        id: card_not_today_disabled
        x: 460
        y: 40
        width: 1000
        height: 160
        visible: false
        MouseArea {
            id: mouse
            anchors: fill
        }
    }
}
