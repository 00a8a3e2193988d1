// The large suggestion: the product's picture on a square.
property image-src Picture.image-src
Rectangle {
    id: Background
    anchors: fill
    color: '#ff18283a'
}
Image {
    id: Picture
    anchors: fill
}
