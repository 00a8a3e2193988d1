// Where the tip menu's parts stand in a portrait stall's 1080-wide window: keep the change and $1 side by side,
// $2 below them and "not today" above the tray; the question in a smaller size, to fit a large amount in a long
// language. Everything else is as TipMenu draws it.
Item {
    id: base
    Item {
        id: top_banner
        x: 0
        y: 1720
        width: 1080
        height: 200
        Text {
            id: text
            size-scale: 0.72
        }
    }
    Item {
        id: subtitle_1
        x: 60
        y: 1620
        width: 960
        height: 60
    }
    Item {
        id: main_text
        x: 60
        y: 1560
        width: 960
        height: 60
    }
    Item {
        id: card_keep_the_change
        x: 40
        y: 1000
        width: 480
        height: 500
    }
    Item {
        id: card_one_dollar_tip
        x: 560
        y: 1000
        width: 480
        height: 500
    }
    Item {
        id: card_two_dollar_tip
        x: 300
        y: 440
        width: 480
        height: 500
    }
    Item {
        id: card_two_dollar_tip_disabled
        x: 300
        y: 440
        width: 480
        height: 500
    }
    Item {
        id: card_not_today
        x: 40
        y: 220
        width: 1000
        height: 160
    }
    Item {
        id: card_not_today_disabled
        x: 40
        y: 220
        width: 1000
        height: 160
    }
}
