// A playlist entry's picture or video: the video plays in "media.BackgroundVideo", in a layer of its own.
Item {
    id: media
    anchors: fill
    Video {
        id: BackgroundVideo
        anchors: fill
    }
}
