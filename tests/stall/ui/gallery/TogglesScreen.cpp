// The toggle buttons: "ToggleButton" and "SimpleToggleButton", off, on and disabled.
#include "gallery/GalleryScreen.h"

namespace {

const bool kRegistered = gallery::RegisterGalleryScreen({ "Toggles", { { "onToggle", &gallery::DescribeNothing } } });

}  // namespace
