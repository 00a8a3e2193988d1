// The tray: the band along the foot of every DriveThru screen with the order's tax and total, each a ready-made
// copy text ("totals-tax", "totals-total").
property totals-tax base.tax.text
property totals-total base.total.text
Item {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff2a1a18'
    }
    Rectangle {
        id: topLine
        anchors: left|right|top
        height: 6
        color: '#fff6aa1c'
    }
    Text {
        id: tax
        anchors: left|top|bottom
        padding-left: 60
        padding-top: 6
        width: 420
        font-name: Tahoma
        font-size: 40
        color: '#ffe8d8c8'
        vertical-alignment: center
    }
    Text {
        id: total
        anchors: right|top|bottom
        padding-right: 60
        padding-top: 6
        width: 540
        font-name: Tahoma
        font-size: 56
        font-weight: bold
        color: '#ffffffff'
        horizontal-alignment: far
        vertical-alignment: center
    }
}
