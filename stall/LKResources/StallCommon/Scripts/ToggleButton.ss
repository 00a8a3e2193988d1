// The image toggle button: a face picture under a mouse area that carries the label.
property image face.image-src
property image-left face.image-src-left
property image-width face.image-src-width
property image-top face.image-src-top
property image-height face.image-src-height
property label-text-color mouse.label.color
property text-padding-top mouse.label.padding-top
property text-padding-bottom mouse.label.padding-bottom
property text-padding-left mouse.label.padding-left
property text-padding-right mouse.label.padding-right
property text mouse.label.text
Image {
    id: face
    anchors: fill
}
MouseArea {
    id: mouse
    anchors: fill
    Text {
        id: label
        anchors: fill
        font-name: Tahoma
        font-size: 28
        horizontal-alignment: center
        vertical-alignment: center
    }
}
