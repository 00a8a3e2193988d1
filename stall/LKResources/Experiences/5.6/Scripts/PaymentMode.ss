// The chosen way of paying: a banner, a side picture and the main box. The main box shows either a message with
// a back button (partial content) or the processing dots and the results (full content). The check mark and the
// balance row are layers of their own: they grow, fade and slide.
// Drawn into a surface of its own: only layers reach the screen.
property banner-text base.top_banner.text.text
property side-image base.side.image.image-src
property bottom-mobile-code-visible base.main_box.bottom_mobile_code.visible
property bottom-mobile-code-message base.main_box.bottom_mobile_code.text
property back-button-visible base.main_box.back.visible
property back-button-text base.main_box.back.text
property partial-content-visible base.main_box.partial_content.visible
property full-content-visible base.main_box.full_content.visible
property partial-cash-visible base.main_box.partial_content.cash.visible
property partial-card-visible base.main_box.partial_content.card.visible
property partial-app-visible base.main_box.partial_content.app.visible
property partial-app-disabled-visible base.main_box.partial_content.app_disabled.visible
property partial-app-paired-visible base.main_box.partial_content.app_paired.visible
property cash-message base.main_box.partial_content.cash.text
property card-message base.main_box.partial_content.card.text
property app-message base.main_box.partial_content.app.text
property app-disabled-message base.main_box.partial_content.app_disabled.text
property app-paired-message base.main_box.partial_content.app_paired.text
property processing-visible base.main_box.full_content.processing.visible
property processing-message base.main_box.full_content.processing.message.text
property processing-dots-image base.main_box.full_content.processing.dots.image-src
property approved-results-visible base.main_box.full_content.results_approved.visible
property approved-results-height base.main_box.full_content.results_approved.height
property approved-results-message base.main_box.full_content.results_approved.message.text
property partial-results-visible base.main_box.full_content.results_partial.visible
property partial-results-height base.main_box.full_content.results_partial.height
property partial-results-message base.main_box.full_content.results_partial.message.text
property results-grid-top-left base.main_box.full_content.results_partial.top_left.text
property results-grid-top-right base.main_box.full_content.results_partial.top_right.text
property results-grid-bottom-left base.main_box.full_content.results_partial.bottom_left.text
property results-grid-bottom-right base.main_box.full_content.results_partial.bottom_right.text
property error-results-visible base.main_box.full_content.results_error.visible
property error-results-height base.main_box.full_content.results_error.height
property error-results-message base.main_box.full_content.results_error.message.text
property balance-visible base.main_box.full_content.balance.visible
property balance-text base.main_box.full_content.balance.text.text
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff14202e'
    }
    TopBanner { id: top_banner anchors: left|right|top height: 200 }
    SidePicture { id: side x: 100 y: 200 width: 560 height: 640 }
    MainBox {
        id: main_box
        x: 720
        y: 200
        width: 1100
        height: 640
        Item {
            id: partial_content
            anchors: fill
            visible: false
            Text { id: cash anchors: fill padding-left: 60 padding-right: 60 padding-top: 80 visible: false font-name: Tahoma font-size: 44 color: '#ffffffff' }
            Text { id: card anchors: fill padding-left: 60 padding-right: 60 padding-top: 80 visible: false font-name: Tahoma font-size: 44 color: '#ffffffff' }
            Text { id: app anchors: fill padding-left: 60 padding-right: 60 padding-top: 80 visible: false font-name: Tahoma font-size: 44 color: '#ffffffff' }
            Text { id: app_disabled anchors: fill padding-left: 60 padding-right: 60 padding-top: 80 visible: false font-name: Tahoma font-size: 44 color: '#ffffffff' }
            Text { id: app_paired anchors: fill padding-left: 60 padding-right: 60 padding-top: 80 visible: false font-name: Tahoma font-size: 44 color: '#ffffffff' }
        }
        Item {
            id: full_content
            anchors: fill
            visible: false
            Item {
                id: processing
                anchors: fill
                visible: false
                Text {
                    id: message
                    anchors: left|right|top
                    padding-left: 60
                    padding-top: 160
                    height: 80
                    font-name: Tahoma
                    font-size: 52
                    font-weight: bold
                    color: '#ffffffff'
                }
                Image {
                    id: dots
                    x: 470
                    y: 220
                    width: 160
                    height: 40
                }
            }
            Item {
                id: results_approved
                anchors: left|right|top
                height: 500
                visible: false
                Layer {
                    id: check
                    x: 450
                    y: 100
                    width: 200
                    height: 200
                    Image {
                        id: image
                        anchors: fill
                        image-src: 'payment_mode_check.png'
                    }
                }
                Text {
                    id: message
                    anchors: left|right|top
                    padding-left: 60
                    padding-top: 40
                    height: 120
                    font-name: Tahoma
                    font-size: 44
                    font-weight: bold
                    color: '#ffffffff'
                }
            }
            Item {
                id: results_partial
                anchors: left|right|top
                height: 500
                visible: false
                Text { id: top_left x: 60 y: 320 width: 480 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
                Text { id: top_right x: 560 y: 320 width: 480 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
                Text { id: bottom_left x: 60 y: 240 width: 480 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
                Text { id: bottom_right x: 560 y: 240 width: 480 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
                Text { id: message anchors: left|right|top padding-left: 60 padding-top: 40 height: 120 font-name: Tahoma font-size: 44 font-weight: bold color: '#ffffffff' }
            }
            Item {
                id: results_error
                anchors: left|right|top
                height: 500
                visible: false
                Text {
                    id: message
                    anchors: fill
                    padding-left: 60
                    padding-top: 80
                    font-name: Tahoma
                    font-size: 44
                    font-weight: bold
                    color: '#ffffffff'
                }
            }
            Layer {
                id: balance
                x: 0
                y: 20
                width: 1100
                height: 100
                visible: false
                Text {
                    id: text
                    anchors: fill
                    padding-left: 60
                    padding-top: 20
                    font-name: Tahoma
                    font-size: 40
                    color: '#ffffd75e'
                }
            }
        }
        Text {
            id: bottom_mobile_code
            anchors: left|right|bottom
            padding-left: 60
            padding-bottom: 20
            height: 60
            visible: false
            font-name: Tahoma
            font-size: 32
            color: '#ffffffff'
        }
        Button {
            id: back
            anchors: left|bottom
            padding-left: 40
            padding-bottom: 40
            width: 260
            height: 100
            visible: false
            text: 'Back'
            font-size: 36
            text-color: '#ffffffff'
            pressed-text-color: '#ffffffff'
            disabled-text-color: '#ffffffff'
            image-idle: 'Images/modal_button_idle.png'
            image-pressed: 'Images/modal_button_pressed.png'
            image-disabled: 'Images/modal_button_idle.png'
        }
    }
}
