// The 5.6 order confirmation list (added by the screen's file) and the buttons that feed it.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff101820'
    }
    GalleryButton {
        id: next
        x: 40
        y: 940
        width: 240
        height: 90
        text: 'Next receipt'
    }
    GalleryButton {
        id: suggest
        x: 40
        y: 830
        width: 240
        height: 90
        text: 'Suggest'
    }
    GalleryButton {
        id: up
        x: 40
        y: 720
        width: 240
        height: 90
        text: 'Up'
    }
    GalleryButton {
        id: down
        x: 40
        y: 610
        width: 240
        height: 90
        text: 'Down'
    }
    GalleryButton {
        id: language
        x: 40
        y: 500
        width: 240
        height: 90
        text: 'Language'
    }
    GalleryButton {
        id: reset
        x: 40
        y: 390
        width: 240
        height: 90
        text: 'New order'
    }
}
