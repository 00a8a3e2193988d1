// One of each kind of drawing and input on a 640 x 480 screen, for the host window's end-to-end tests.
// Coordinates count upwards from the bottom left corner.
Layer {
    id: screen anchors: fill
    Rectangle { id: ground anchors: fill color: '#ffe8e8e8' }

    Rectangle {
        id: gradient x: 20 y: 340 width: 180 height: 120
        enable-gradient: yes gradient-start: '#ffffffff' gradient-end: '#ff2050a0' gradient-angle: 45
        x-radius: 16 y-radius: 16 border-color: '#ff102040' border-thickness: 3
    }
    Rectangle {
        id: corners x: 220 y: 340 width: 120 height: 120 color: '#ff40a040'
        x-radius: 24 y-radius: 24 rounded-corners: left-top|right-bottom
    }
    Text {
        id: tahoma x: 360 y: 420 width: 270 height: 40 text: 'Tahoma bold 18'
        font-name: Tahoma font-size: 18 font-weight: 700 horizontal-alignment: near color: '#ff202020'
    }
    Text {
        id: helvetica x: 360 y: 380 width: 270 height: 40 text: 'Helvetica italic 16'
        font-name: Helvetica font-size: 16 font-italic: yes horizontal-alignment: near color: '#ff602020'
    }
    Text {
        id: round x: 360 y: 340 width: 270 height: 40 text: 'VALKO Sans Round Semi'
        font-name: 'VALKO Sans Round Semi' font-size: 18 horizontal-alignment: near color: '#ff204060'
    }

    BorderImage {
        id: frame x: 20 y: 190 width: 200 height: 130 image-src: 'Images/frame.png'
        image-left: 8 image-top: 8 image-right: 8 image-bottom: 8
    }
    Image { id: masked x: 240 y: 200 width: 120 height: 120 image-src: 'Images/quadrants.png' image-mask: 'Images/disc.png' }
    Layer {
        id: tilted x: 390 y: 200 width: 110 height: 100 opacity: 0.75 rotation-z: 10
        Rectangle { id: back anchors: fill color: '#ffc04040' x-radius: 10 y-radius: 10 }
        Text { id: label anchors: fill text: 'Layer' font-name: Tahoma font-size: 20 color: '#ffffffff' }
    }
    ClipLayer {
        id: clip x: 520 y: 200 width: 100 height: 100
        Layer {
            id: inside x: -50 y: -50 width: 150 height: 150
            Rectangle { id: disc anchors: fill color: '#ff8040c0' x-radius: 75 y-radius: 75 }
        }
    }

    Rectangle { id: field-frame x: 20 y: 110 width: 300 height: 44 color: '#ffffffff' border-color: '#ff808080' border-thickness: 1 }
    TextInput {
        id: field x: 26 y: 116 width: 288 height: 32 font-name: Tahoma font-size: 16
        prompt-text: 'Type here' text-line-color: '#00000000'
    }

    Rectangle {
        id: button x: 360 y: 100 width: 180 height: 60 color: '#ff3070c0' x-radius: 8 y-radius: 8
        Text { id: caption anchors: fill text: 'Click me' font-name: 'VALKO Sans Round Semi' font-size: 18 color: '#ffffffff' }
        MouseArea { id: area anchors: fill }
    }
}
