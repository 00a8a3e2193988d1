// A button with a caption.
property caption label.text
property tint bg.color
Rectangle {
    id: bg
    width: 120 height: 40
    color: "#ff202020"
    opacity: .75
    big: 12345678901L
    visible: yes
    data: blob('abc')
    extra: { a: 1 b: null }
    Text { id: label text: 'OK' anchors: left|right }
}
