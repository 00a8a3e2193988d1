// The boot screen: the program's start-up and shut-down messages below its title.
// Drawn into a surface of its own: only layers reach the screen.
Layer {
    id: bootbase
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff202830'
    }
    Image {
        id: logo
        anchors: horizontal-center|top
        padding-top: 140
        width: 128
        height: 128
        image-src: 'Images/busy_burger.png'
        preserve-aspect-ratio: true
    }
    // Filled by the boot screen's controller, one message a line.
    Text {
        id: TextArea
        anchors: fill
        padding-left: 60
        padding-right: 60
        padding-top: 300
        padding-bottom: 40
        text: ''
        font-name: Tahoma
        font-size: 20
        color: '#ffd0d8e0'
        vertical-alignment: near
        trim-mode: wrapword
    }
}
