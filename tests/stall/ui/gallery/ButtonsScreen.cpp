// The push buttons: "Button", "SegmentedButton" and "SimpleButton", each enabled and disabled.
#include "gallery/GalleryScreen.h"

namespace {

const bool kRegistered = gallery::RegisterGalleryScreen({ "Buttons",
                                                          {
                                                              { "onPressedDown", &gallery::DescribePointer },
                                                              { "onPressedUp", &gallery::DescribePointer },
                                                              { "onClicked", &gallery::DescribePointer },
                                                          } });

}  // namespace
