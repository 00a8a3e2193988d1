// A framed group of choices on a set-up step, its caption at the top. The screen adds the choice buttons.
property caption caption.text
Rectangle {
    id: panel
    anchors: fill
    color: '#ff243f66'
    border-color: '#ffa9a9a9'
    border-thickness: 2
}
BoxedText { id: caption x: 20 y: 170 width: 860 height: 50 font-size: 28 }
