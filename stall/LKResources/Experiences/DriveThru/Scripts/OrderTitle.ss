// The order's title above the rows; the list takes the "OrderTitle" layer out of it.
Layer {
    id: OrderTitle
    anchors: fill
    Text {
        id: Title
        anchors: fill
        font-name: Tahoma
        font-size: 48
        font-weight: bold
        color: '#ffffffff'
        text: 'Your order'
        horizontal-alignment: center
        vertical-alignment: center
    }
}
