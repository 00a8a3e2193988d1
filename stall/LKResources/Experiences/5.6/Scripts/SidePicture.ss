// The large picture beside the main box of the payment and tip screens.
Image {
    id: image
    anchors: fill
}
