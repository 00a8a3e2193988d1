// One marketing asset. Its controller makes the parts itself: "mediaArea" (the picture or the video),
// "textOverlay" (the asset's text boxes) and "buttonLayer" (the action button). Nothing is drawn behind the
// media, so a fading asset shows the one beneath it.
