// The tip confirmation: order, tip and total with a confirm button, a side picture and the way back to the tips.
// Drawn into a surface of its own: only layers reach the screen.
property banner-text base.top_banner.text.text
property banner-text-visible base.top_banner.visible
property side-image base.side.image.image-src
property side-image-visible base.side.visible
property back-to-tip-selection-visible base.back_to_tip_selection.visible
property back-to-tip-selection-button-text base.back_to_tip_selection.back.text
property tip-selection-confirm-button-text base.main_box.full_content.confirm.text
property confirm_title base.main_box.full_content.confirm_title.text
property order_label base.main_box.full_content.order_label.text
property order_amount base.main_box.full_content.order_amount.text
property tip_label base.main_box.full_content.tip_label.text
property tip_amount base.main_box.full_content.tip_amount.text
property total_label base.main_box.full_content.total_label.text
property total_amount base.main_box.full_content.total_amount.text
Layer {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff14202e'
    }
    TopBanner { id: top_banner anchors: left|right|top height: 200 visible: false }
    SidePicture { id: side x: 100 y: 140 width: 560 height: 640 visible: false }
    MainBox {
        id: main_box
        x: 720
        y: 140
        width: 1100
        height: 640
        Item {
            id: full_content
            anchors: fill
            Text { id: confirm_title x: 60 y: 540 width: 980 height: 70 font-name: Tahoma font-size: 48 font-weight: bold color: '#ffffffff' }
            Text { id: order_label x: 60 y: 430 width: 500 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
            Text { id: order_amount x: 640 y: 430 width: 400 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
            Text { id: tip_label x: 60 y: 350 width: 500 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
            Text { id: tip_amount x: 640 y: 350 width: 400 height: 60 font-name: Tahoma font-size: 40 color: '#ffffffff' }
            Rectangle {
                id: rule
                x: 60
                y: 330
                width: 980
                height: 4
                color: '#ffffffff'
            }
            Text { id: total_label x: 60 y: 250 width: 500 height: 60 font-name: Tahoma font-size: 44 font-weight: bold color: '#ffffffff' }
            Text { id: total_amount x: 640 y: 250 width: 400 height: 60 font-name: Tahoma font-size: 44 font-weight: bold color: '#ffffffff' }
            Button {
                id: confirm
                x: 640
                y: 60
                width: 400
                height: 120
                text: ''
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
    Item {
        id: back_to_tip_selection
        x: 100
        y: 10
        width: 400
        height: 120
        visible: false
        Button {
            id: back
            anchors: fill
            text: ''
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
