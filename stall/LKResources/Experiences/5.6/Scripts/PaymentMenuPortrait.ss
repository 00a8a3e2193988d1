// Where the payment menu's parts stand in a portrait stall's 1080-wide window: cash and card side by side, the
// phone app below them, between the banner and the tray. Everything else is as PaymentMenu draws it.
Item {
    id: base
    Item {
        id: top_banner
        x: 0
        y: 1720
        width: 1080
        height: 200
    }
    Item {
        id: card_left
        x: 40
        y: 970
        width: 480
        height: 520
    }
    Item {
        id: card_center
        x: 560
        y: 970
        width: 480
        height: 520
    }
    Item {
        id: card_right
        x: 300
        y: 390
        width: 480
        height: 520
    }
    Item {
        id: card_right_disabled
        x: 300
        y: 390
        width: 480
        height: 520
    }
    Item {
        id: card_right_new
        x: 680
        y: 830
        width: 140
        height: 140
    }
}
