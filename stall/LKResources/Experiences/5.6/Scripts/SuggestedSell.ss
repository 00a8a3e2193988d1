// The suggested-sell bar under the order: the product's picture and the suggestion; a touch opens or closes it.
property image-src TextLayer.ImageItem.image-src
property background-opacity Background.opacity
property suggestion-text TextLayer.SuggestionText.text
Layer {
    id: Background
    anchors: fill
    Rectangle {
        id: Fill
        anchors: fill
        color: '#ff000000'
    }
}
Layer {
    id: TextLayer
    anchors: fill
    Image {
        id: ImageItem
        anchors: left|bottom
        padding-left: 10
        width: 100
        height: 90
    }
    Text {
        id: SuggestionText
        anchors: left|right|top
        padding-left: 130
        padding-top: 50
        height: 40
        font-name: Tahoma
        font-size: 30
        color: '#ffffffff'
        horizontal-alignment: near
        vertical-alignment: near
    }
    Text {
        id: ClickText
        anchors: left|right|top
        padding-left: 130
        padding-top: 170
        height: 30
        font-name: Tahoma
        font-size: 22
        color: '#ffffd75e'
        text: 'Touch to see more'
        horizontal-alignment: near
        vertical-alignment: near
    }
}
Item {
    id: base
    anchors: fill
    MouseArea {
        id: mouse
        anchors: fill
    }
}
