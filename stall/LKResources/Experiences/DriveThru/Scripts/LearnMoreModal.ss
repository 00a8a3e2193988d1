// The learn-more modal. Its controller adds the picture with its texts ("base") and the back button
// ("backButtonLayer"); the dimmed screen behind them keeps the customer's eye on the modal.
Rectangle {
    id: dim
    anchors: fill
    color: '#b0000000'
}
