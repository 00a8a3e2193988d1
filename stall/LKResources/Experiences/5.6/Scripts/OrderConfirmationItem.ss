// One ordered item of the order confirmation list: picture, text and price. The list adds the modifier lines to
// "ItemRect" and reads the paddings and the price width to size them.
property item-text ItemRect.ItemText.text
property item-text-size ItemRect.ItemText.font-size
property item-text-height ItemRect.ItemText.height
property image-src ItemRect.Picture.image-src
property price-text ItemRect.Price.text
property item-padding-left ItemRect.padding-left
property item-padding-right ItemRect.padding-right
property item-text-padding-left ItemRect.ItemText.padding-left
property item-price-width ItemRect.Price.width
property item-price-padding-right ItemRect.Price.padding-right
Item {
    id: ItemRect
    anchors: fill
    padding-left: 10
    padding-right: 10
    Rectangle {
        id: Background
        anchors: fill
        color: '#ff24364a'
    }
    Image {
        id: Picture
        anchors: left|top
        padding-left: 10
        padding-top: 10
        width: 90
        height: 90
    }
    Text {
        id: ItemText
        anchors: left|top
        padding-left: 120
        padding-top: 10
        width: 960
        height: 95
        font-name: Tahoma
        font-size: 40
        color: '#ffffffff'
        horizontal-alignment: near
        vertical-alignment: near
    }
    Text {
        id: Price
        anchors: right|top
        padding-right: 20
        padding-top: 10
        width: 180
        height: 50
        font-name: Tahoma
        font-size: 40
        color: '#ffffd75e'
        horizontal-alignment: far
        vertical-alignment: near
    }
}
