// A text in a box of its own, which controllers reach as "<id>.Text": white Tahoma 24 from the left, centred
// upright, unless the screen says otherwise. Its text and look are set on the box.
property text Text.text
property font-size Text.font-size
property font-weight Text.font-weight
property color Text.color
property horizontal-alignment Text.horizontal-alignment
Text {
    id: Text
    anchors: fill
    text: ''
    font-name: Tahoma
    font-size: 24
    color: '#ffffffff'
    horizontal-alignment: near
    vertical-alignment: center
}
