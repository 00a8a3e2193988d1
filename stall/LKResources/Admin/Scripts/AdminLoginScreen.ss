// The admin login screen.
Rectangle {
    id: background
    anchors: fill
    color: '#ff1d3557'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 80
    text: 'AdminLoginScreen'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Image {
    id: badge
    anchors: horizontal-center|vertical-center
    width: 96
    height: 96
    image-src: 'Images/admin_badge.png'
    preserve-aspect-ratio: true
}
