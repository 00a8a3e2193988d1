// A modifier label of an ordered item; the list sets its text, width and place.
property item-text ItemRect.ItemText.text
property background-visible ItemRect.Background.visible
Item {
    id: ItemRect
    anchors: fill
    Rectangle {
        id: Background
        anchors: fill
        color: '#ff3d5a78'
    }
    Text {
        id: ItemText
        anchors: fill
        font-name: Tahoma
        font-size: 24
        color: '#ffffffff'
        horizontal-alignment: center
        vertical-alignment: center
    }
}
