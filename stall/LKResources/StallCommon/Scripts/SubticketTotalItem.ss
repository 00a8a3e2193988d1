// A sub-ticket's tax and total, with a separator under every sub-ticket but the last.
property total-text Total.text
property separation-visible Separator.visible
Text {
    id: Total
    anchors: fill
    padding-right: 20
    font-name: Tahoma
    font-size: 30
    color: '#ffffffff'
    horizontal-alignment: far
    vertical-alignment: center
}
Rectangle {
    id: Separator
    anchors: left|right|bottom
    height: 4
    color: '#ffffd75e'
}
