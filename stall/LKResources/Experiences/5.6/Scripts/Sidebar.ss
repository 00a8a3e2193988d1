// The sidebar: the playlist in the lower area; a suggestion drops into the upper area under its banner.
// "recommends-visible" shows the suggestion's area, "primary-visible" the plain panel behind it. The banner is a
// layer of its own: the asset's picture is a layer, which covers the plain items of the layer it is in. The banner's
// words are the campaign's copy, set by the control in the visit's language.
property recommends-visible base.primary.visible
property recommends-text base.primary.banner.fill.title.text
property primary-visible base.primaryPanel.visible
Item {
    id: base
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff16202c'
    }
    Layer {
        id: primaryPanel
        anchors: left|right|top
        height: 460
        Rectangle {
            id: fill
            anchors: fill
            color: '#ff1f2d3d'
        }
    }
    Layer {
        id: secondary
        anchors: left|right|bottom
        height: 460
        Asset {
            id: asset
            anchors: fill
        }
    }
    Layer {
        id: primary
        anchors: left|right|top
        height: 460
        Asset {
            id: asset
            anchors: fill
        }
        Layer {
            id: banner
            anchors: left|right|top
            height: 56
            Rectangle {
                id: fill
                anchors: fill
                color: '#e0eed713'
                Text {
                    id: title
                    anchors: fill
                    font-name: Tahoma
                    font-size: 30
                    font-weight: bold
                    color: '#ff16202c'
                    padding-left: 20
                    text: 'Recommended for you'
                }
            }
        }
    }
}
