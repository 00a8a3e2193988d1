// The carhop's sub-ticket choice: the sub-ticket's number, or 0 for the entire ticket.
TitledBackdrop {
    id: Backdrop
    anchors: fill
    color: '#ff3a1f0a'
    title-text: 'Sub-Ticket Selection'
}
CarhopKeypadPanel {
    id: Container
    anchors: horizontal-center|vertical-center
    width: 1000
    height: 1000
    error-y: 615
    BoxedText { id: CarhopName x: 0 y: 870 width: 1000 height: 50 font-size: 28 color: '#ffffc040' horizontal-alignment: center }
    BoxedText {
        id: TicketNumber
        x: 0
        y: 810
        width: 1000
        height: 56
        font-size: 34
        font-weight: bold
        horizontal-alignment: center
    }
    Text {
        id: Prompt
        x: 0
        y: 765
        width: 1000
        height: 44
        text: 'Enter sub-ticket number, or 0 for the entire ticket.'
        font-name: Tahoma
        font-size: 24
        color: '#ffa9a9a9'
        horizontal-alignment: center
        vertical-alignment: center
    }
    CarhopField { id: Input x: 250 y: 670 width: 500 height: 90 }
}
