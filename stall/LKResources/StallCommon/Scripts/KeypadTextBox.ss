// The keypad's text box: the entry as a telephone number on a white field; a screen that finds it wrong
// shows the red field and mark, and the next edit brings the normal look back.
property normal-text label.text
property is-normal-text label.visible
property is-error-text errorMark.visible
property is-normal-background normalBackground.visible
property is-error-background errorBackground.visible
Rectangle {
    id: normalBackground
    anchors: fill
    color: '#fff4f6f8'
    border-color: '#ff808890'
    border-thickness: 2
}
Rectangle {
    id: errorBackground
    anchors: fill
    visible: false
    color: '#ffffd8d8'
    border-color: '#ffd02020'
    border-thickness: 3
}
Text {
    id: label
    anchors: fill
    padding-left: 24
    text: ''
    font-name: Tahoma
    font-size: 40
    color: '#ff101418'
    vertical-alignment: center
}
Text {
    id: errorMark
    anchors: fill
    padding-right: 24
    visible: false
    text: '!'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffd02020'
    horizontal-alignment: far
    vertical-alignment: center
}
