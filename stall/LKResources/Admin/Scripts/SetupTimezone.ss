// The set-up's time-zone step: four zones, each highlighted while pressed and once chosen.
TitledBackdrop { id: Backdrop anchors: fill color: '#ff1d3557' title-text: 'Time Zone' }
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
    Rectangle { id: EasternTZ x: 20 y: 460 width: 760 height: 120 color: '#ff3d6fa8' border-color: '#ffffffff' border-thickness: 3 visible: false }
    Rectangle { id: CentralTZ x: 20 y: 320 width: 760 height: 120 color: '#ff3d6fa8' border-color: '#ffffffff' border-thickness: 3 visible: false }
    Rectangle { id: MountainTZ x: 20 y: 180 width: 760 height: 120 color: '#ff3d6fa8' border-color: '#ffffffff' border-thickness: 3 visible: false }
    Rectangle { id: PacificTZ x: 20 y: 40 width: 760 height: 120 color: '#ff3d6fa8' border-color: '#ffffffff' border-thickness: 3 visible: false }
    AdminTimeZone { id: EasternMouseAreaRect x: 20 y: 460 width: 760 height: 120 text: 'Eastern' }
    AdminTimeZone { id: CentralMouseAreaRect x: 20 y: 320 width: 760 height: 120 text: 'Central' }
    AdminTimeZone { id: MountainMouseAreaRect x: 20 y: 180 width: 760 height: 120 text: 'Mountain' }
    AdminTimeZone { id: PacificMouseAreaRect x: 20 y: 40 width: 760 height: 120 text: 'Pacific' }
}
