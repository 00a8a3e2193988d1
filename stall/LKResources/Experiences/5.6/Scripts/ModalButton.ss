// A button face of the pop-ups with its word; the pop-up adds the touch area its controller listens to.
property face-image face.image-src
property text label.text
property font-size label.font-size
property text-padding-left label.padding-left
Image {
    id: face
    anchors: fill
}
Text {
    id: label
    anchors: fill
    padding-top: 30
    font-name: Tahoma
    font-size: 36
    font-weight: bold
    color: '#ffffffff'
}
