// The keypad linked to its text box.
Layer {
    id: page
    anchors: fill
    Rectangle {
        id: background
        anchors: fill
        color: '#ff303840'
    }
    KeypadTextBox {
        id: box
        x: 700
        y: 800
        width: 520
        height: 100
    }
    Keypad {
        id: keypad
        x: 700
        y: 200
        width: 520
        height: 500
    }
}
