// The rich-text item's test screen, in place of the 5.6 experience's first screen. Everything sits in the
// 640 x 400 corner at the bottom left (y counts upwards); each item's frame is shown by a pale rectangle.
Rectangle { id: background anchors: fill color: '#ffffffff' }

Rectangle { x: 20 y: 320 width: 290 height: 60 color: '#ffe8eef4' }
Text { id: defaults x: 20 y: 320 width: 290 height: 60 text: 'Helvetica 12, centred' }
Rectangle { x: 330 y: 320 width: 290 height: 60 color: '#ffe8eef4' }
Text {
    id: weights x: 330 y: 320 width: 290 height: 60 font-size: 18
    text: '[style weight="regular"]Regular [/style][style weight="BOLD"]Bold [/style][style weight="#900"]Black[/style]'
}

Rectangle { x: 20 y: 220 width: 190 height: 80 color: '#ffe8eef4' }
Text {
    id: near x: 20 y: 220 width: 190 height: 80 font-size: 16
    vertical-alignment: near horizontal-alignment: near
    text: 'Near, near
second line'
}
Rectangle { x: 225 y: 220 width: 190 height: 80 color: '#ffe8eef4' }
Text {
    id: far x: 225 y: 220 width: 190 height: 80 font-size: 16
    vertical-alignment: far horizontal-alignment: far
    text: 'Far, far
second line'
}
Rectangle { x: 430 y: 220 width: 190 height: 80 color: '#ffe8eef4' }
Text {
    id: baselines x: 430 y: 220 width: 190 height: 80 font-size: 14
    text: '[style size=30]Big[/style] small [style size=20 color="#ff2060c0"]mid[/style]'
}

Rectangle { x: 20 y: 120 width: 290 height: 80 color: '#ffe8eef4' }
Text {
    id: scripts x: 20 y: 120 width: 290 height: 80 font-size: 28
    text: 'E = mc[style special="superscript"]2[/style] H[style special="subscript"]2[/style]O'
}
Rectangle { x: 330 y: 120 width: 290 height: 80 color: '#ffe8eef4' }
Text {
    id: styles x: 330 y: 120 width: 290 height: 80 font-size: 16 color: '#ff303030'
    text: '[style color="#ffc02020" italics=true]Red italic[/style] [style underline=true]underlined[/style]'
}

Rectangle { x: 20 y: 20 width: 190 height: 80 color: '#ffe8eef4' }
Text { id: aspect x: 20 y: 20 width: 190 height: 80 font-size: 16 text: 'A [image]Images/wide.png[/image] B' }
Rectangle { x: 225 y: 20 width: 190 height: 80 color: '#ffe8eef4' }
Text {
    id: stretched x: 225 y: 20 width: 190 height: 80
    text: '[image width=60 height=40 keepaspect=false]Images/wide.png[/image][image width=20 height=20]Images/square.png[/image]'
}
Rectangle { x: 430 y: 20 width: 190 height: 80 color: '#ffe8eef4' }
Text { id: scaled x: 430 y: 20 width: 190 height: 80 font-size: 16 size-scale: 1.5 text: 'x[image]Images/wide.png[/image]' }

Rectangle { x: 20 y: 2 width: 600 height: 14 color: '#ffe8eef4' }
Text { id: broken x: 20 y: 2 width: 600 height: 14 text: '[style size="20"]never drawn[/style]' }
