// The slider's root. Its controller adds the sliding assets ("slideClipArea") and the arrows
// ("leftNavBtnLayer", "rightNavBtnLayer"); the backdrop shows between two slides.
Rectangle {
    id: backdrop
    anchors: fill
    color: '#ff2a1a18'
}
