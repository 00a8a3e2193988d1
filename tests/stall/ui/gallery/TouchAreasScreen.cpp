// The touch areas: a "Hotspot" held for two seconds, an "ObservationMouseArea" and an observed "Button".
#include "gallery/GalleryScreen.h"

namespace {

const bool kRegistered = gallery::RegisterGalleryScreen({ "TouchAreas",
                                                          {
                                                              { "onTriggered", &gallery::DescribeNothing },
                                                              { "onPrimaryDown", &gallery::DescribePointer },
                                                              { "onPrimaryUp", &gallery::DescribePointer },
                                                              { "onPrimaryClick", &gallery::DescribePointer },
                                                              { "onClicked", &gallery::DescribePointer },
                                                          } });

}  // namespace
