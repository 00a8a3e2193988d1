// The image button: a face picture under an observation area that carries the label. The looks the
// controller writes go to the face and the label.
property image face.image-src
property image-left face.image-src-left
property image-width face.image-src-width
property image-top face.image-src-top
property image-height face.image-src-height
property label-text-color mouse.label.color
property text-scale mouse.label.text-scale
property text-padding-top mouse.label.padding-top
property text-padding-bottom mouse.label.padding-bottom
property text-padding-left mouse.label.padding-left
property text-padding-right mouse.label.padding-right
property text mouse.label.text
property font-size mouse.label.font-size
property observation-screen-name mouse.observation-screen-name
property control-id mouse.control-id
Image {
    id: face
    anchors: fill
}
ObservationMouseArea {
    id: mouse
    anchors: fill
    observation-screen-name: ''
    Text {
        id: label
        anchors: fill
        font-name: Tahoma
        font-size: 28
        horizontal-alignment: center
        vertical-alignment: center
    }
}
