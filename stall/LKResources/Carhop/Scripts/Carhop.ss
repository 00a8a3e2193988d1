// The carhop layout: the four carhop screens, the login screen shown first, and the customer's picture.
CarhopLoginScreen { id: LoginScreen anchors: fill }
CarhopTicketRetrievalScreen { id: TicketScreen anchors: fill visible: false }
CarhopSubTicketSelectionScreen { id: SubticketScreen anchors: fill visible: false }
CarhopPaymentScreen { id: PaymentScreen anchors: fill visible: false }
Item {
    id: CustomerBase
    anchors: fill
    Item {
        id: CustomerInfoArea
        anchors: right|bottom
        padding-right: 20
        padding-bottom: 20
        width: 128
        height: 128
        Image {
            id: CustomerImage
            anchors: fill
            image-src: 'Images/empty_profile.png'
            preserve-aspect-ratio: true
        }
    }
}
