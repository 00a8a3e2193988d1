// The small suggestion under the rows: picture and copy text; "text-offset" moves the text over the missing picture.
property image-src Picture.image-src
property text Caption.text
property text-offset Caption.padding-left
Rectangle {
    id: Background
    anchors: fill
    color: '#ff24364a'
}
Image {
    id: Picture
    anchors: left|top|bottom
    width: 100
}
Text {
    id: Caption
    anchors: fill
    padding-left: 110
    font-name: Tahoma
    font-size: 30
    color: '#ffffffff'
    horizontal-alignment: near
    vertical-alignment: center
}
