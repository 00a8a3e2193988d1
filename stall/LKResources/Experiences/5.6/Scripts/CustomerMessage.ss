// The welcome or goodbye banner on the main layer: the controller raises "customer-message-base" into place.
// Drawn into a surface of its own: only layers reach the screen.
property customer-message-text customer-message-base.message.text
property customer-message-color customer-message-base.band.color
Layer {
    id: customer-message-base
    anchors: left|right|bottom
    height: 200
    Rectangle {
        id: band
        anchors: fill
        color: '#ffef242b'
    }
    Text {
        id: message
        anchors: fill
        padding-left: 80
        padding-right: 80
        padding-top: 60
        font-name: Tahoma
        font-size: 48
        font-weight: bold
        color: '#ffffffff'
    }
}
