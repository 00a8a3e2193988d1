// The carhop layout: a touch area behind the four carhop screens, the login screen shown first.
Item {
    id: Background
    anchors: fill
    Rectangle {
        id: backdrop
        anchors: fill
        color: '#ff3a1f0a'
    }
    MouseArea {
        id: MouseArea
        anchors: fill
    }
}
CarhopLoginScreen {
    id: Login
    anchors: fill
}
CarhopTicketRetrievalScreen {
    id: Ticket
    anchors: fill
    visible: false
}
CarhopSubTicketSelectionScreen {
    id: SubTicket
    anchors: fill
    visible: false
}
CarhopPaymentScreen {
    id: Payment
    anchors: fill
    visible: false
}
