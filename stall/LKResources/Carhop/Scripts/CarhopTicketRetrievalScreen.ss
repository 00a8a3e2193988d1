// The carhop's ticket retrieval: the ticket number typed and then confirmed.
TitledBackdrop {
    id: Backdrop
    anchors: fill
    color: '#ff3a1f0a'
    title-text: 'Ticket Retrieval'
}
CarhopKeypadPanel {
    id: Container
    anchors: horizontal-center|vertical-center
    width: 1000
    height: 1000
    error-y: 650
    BoxedText { id: CarhopName x: 0 y: 870 width: 1000 height: 50 font-size: 28 color: '#ffffc040' horizontal-alignment: center }
    BoxedText {
        id: Instructions
        x: 0
        y: 810
        width: 1000
        height: 56
        text: 'Enter ticket number.'
        font-size: 32
        horizontal-alignment: center
    }
    CarhopField { id: Input x: 0 y: 710 width: 480 height: 90 }
    CarhopField { id: ConfirmInput x: 520 y: 710 width: 480 height: 90 }
}
