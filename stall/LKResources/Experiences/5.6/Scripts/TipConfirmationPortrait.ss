// Where the tip confirmation's parts stand in a portrait stall's 1080-wide window: the picture under the banner,
// the box of order, tip and total below it, its rows fitted to its 1000 units, and the way back under the box.
// Everything else is as TipConfirmation draws it.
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
                id: confirm_title
                x: 60
                y: 540
                width: 880
                height: 70
            }
            Item {
                id: order_label
                x: 60
                y: 430
                width: 420
                height: 60
            }
            Item {
                id: order_amount
                x: 540
                y: 430
                width: 400
                height: 60
            }
            Item {
                id: tip_label
                x: 60
                y: 350
                width: 420
                height: 60
            }
            Item {
                id: tip_amount
                x: 540
                y: 350
                width: 400
                height: 60
            }
            Item {
                id: rule
                x: 60
                y: 330
                width: 880
                height: 4
            }
            Item {
                id: total_label
                x: 60
                y: 250
                width: 420
                height: 60
            }
            Item {
                id: total_amount
                x: 540
                y: 250
                width: 400
                height: 60
            }
            Item {
                id: confirm
                x: 540
                y: 60
                width: 400
                height: 120
            }
        }
    }
    Item {
        id: back_to_tip_selection
        x: 40
        y: 180
        width: 400
        height: 100
    }
}
