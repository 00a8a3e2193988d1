// A field of an admin screen that is typed into: a framed box whose text is the label of its button "btn",
// which takes the taps.
property border-color frame.border-color
property border-thickness frame.border-thickness
property font-size btn.font-size
Rectangle {
    id: frame
    anchors: fill
    color: '#ff243f66'
    border-color: '#ffa9a9a9'
    border-thickness: 3
}
Button {
    id: btn
    anchors: fill
    text: ''
    image-idle: 'Images/Buttons/field_idle.png'
    image-pressed: 'Images/Buttons/field_pressed.png'
    image-disabled: 'Images/Buttons/field_disabled.png'
    text-color: '#ffffffff'
    pressed-text-color: '#ffffe080'
}
