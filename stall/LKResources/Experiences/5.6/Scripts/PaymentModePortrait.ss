// Where the payment mode's parts stand in a portrait stall's 1080-wide window: the picture of the way of paying
// under the banner, the box of instructions and results below it, its rows fitted to its 1000 units.
// Everything else is as PaymentMode draws it.
Item {
    id: base
    Item {
        id: side
        x: 260
        y: 1000
        width: 560
        height: 640
    }
    Item {
        id: main_box
        x: 40
        y: 300
        width: 1000
        height: 640
        Item {
            id: full_content
            Item {
                id: processing
                Item {
                    id: dots
                    x: 420
                    y: 220
                    width: 160
                    height: 40
                }
            }
            Item {
                id: results_approved
                Item {
                    id: check
                    x: 400
                    y: 100
                    width: 200
                    height: 200
                }
            }
            Item {
                id: results_partial
                Item {
                    id: top_left
                    x: 60
                    y: 320
                    width: 420
                    height: 60
                }
                Item {
                    id: top_right
                    x: 520
                    y: 320
                    width: 420
                    height: 60
                }
                Item {
                    id: bottom_left
                    x: 60
                    y: 240
                    width: 420
                    height: 60
                }
                Item {
                    id: bottom_right
                    x: 520
                    y: 240
                    width: 420
                    height: 60
                }
            }
            Item {
                id: balance
                x: 0
                y: 20
                width: 1000
                height: 100
            }
        }
    }
}
