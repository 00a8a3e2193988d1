// A picture to tap on the tip screens: the picture, and the touch area over it that its screen listens to.
property image-src image.image-src
Image {
    id: image
    anchors: fill
}
MouseArea {
    id: mouse
    anchors: fill
}
