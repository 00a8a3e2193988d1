// The set-up's time-zone step: four zones, each highlighted while pressed and once chosen.
Rectangle {
    id: backdrop
    anchors: fill
    color: '#ff1d3557'
}
Text {
    id: title
    anchors: left|right|top
    padding-top: 40
    height: 70
    text: 'Time Zone'
    font-name: Tahoma
    font-size: 40
    font-weight: bold
    color: '#ffffffff'
    horizontal-alignment: center
}
Item {
    id: TimeZoneRect
    anchors: horizontal-center|vertical-center
    width: 800
    height: 600
    Rectangle {
        id: NoSelection
        x: 0
        y: 0
        width: 800
        height: 600
        color: '#00000000'
        border-color: '#ffa9a9a9'
        border-thickness: 2
    }
    Rectangle {
        id: EasternTZ
        x: 20
        y: 460
        width: 760
        height: 120
        color: '#ff3d6fa8'
        border-color: '#ffffffff'
        border-thickness: 3
        visible: false
    }
    Rectangle {
        id: CentralTZ
        x: 20
        y: 320
        width: 760
        height: 120
        color: '#ff3d6fa8'
        border-color: '#ffffffff'
        border-thickness: 3
        visible: false
    }
    Rectangle {
        id: MountainTZ
        x: 20
        y: 180
        width: 760
        height: 120
        color: '#ff3d6fa8'
        border-color: '#ffffffff'
        border-thickness: 3
        visible: false
    }
    Rectangle {
        id: PacificTZ
        x: 20
        y: 40
        width: 760
        height: 120
        color: '#ff3d6fa8'
        border-color: '#ffffffff'
        border-thickness: 3
        visible: false
    }
    Rectangle {
        id: EasternMouseAreaRect
        x: 20
        y: 460
        width: 760
        height: 120
        color: '#00000000'
        border-color: '#ffa9a9a9'
        border-thickness: 1
        MouseArea {
            id: MouseArea
            anchors: fill
            Text {
                id: label
                width: 760
                height: 120
                text: 'Eastern'
                font-name: Tahoma
                font-size: 34
                color: '#ffffffff'
                horizontal-alignment: center
                vertical-alignment: center
                anchors: fill
            }
        }
    }
    Rectangle {
        id: CentralMouseAreaRect
        x: 20
        y: 320
        width: 760
        height: 120
        color: '#00000000'
        border-color: '#ffa9a9a9'
        border-thickness: 1
        MouseArea {
            id: MouseArea
            anchors: fill
            Text {
                id: label
                width: 760
                height: 120
                text: 'Central'
                font-name: Tahoma
                font-size: 34
                color: '#ffffffff'
                horizontal-alignment: center
                vertical-alignment: center
                anchors: fill
            }
        }
    }
    Rectangle {
        id: MountainMouseAreaRect
        x: 20
        y: 180
        width: 760
        height: 120
        color: '#00000000'
        border-color: '#ffa9a9a9'
        border-thickness: 1
        MouseArea {
            id: MouseArea
            anchors: fill
            Text {
                id: label
                width: 760
                height: 120
                text: 'Mountain'
                font-name: Tahoma
                font-size: 34
                color: '#ffffffff'
                horizontal-alignment: center
                vertical-alignment: center
                anchors: fill
            }
        }
    }
    Rectangle {
        id: PacificMouseAreaRect
        x: 20
        y: 40
        width: 760
        height: 120
        color: '#00000000'
        border-color: '#ffa9a9a9'
        border-thickness: 1
        MouseArea {
            id: MouseArea
            anchors: fill
            Text {
                id: label
                width: 760
                height: 120
                text: 'Pacific'
                font-name: Tahoma
                font-size: 34
                color: '#ffffffff'
                horizontal-alignment: center
                vertical-alignment: center
                anchors: fill
            }
        }
    }
}
