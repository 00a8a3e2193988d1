#pragma once

#include "stall/ui/experiences/5.6/Controls/CarouselControls.h"

namespace ExpDriveThru {

// The DriveThru carousels run as the 5.6 ones; a touched action button goes to the DriveThru driver.
template <typename Carousel>
class TCarousel : public Carousel {
protected:
    void RequestAction(const std::string& actionId, const CExperienceAsset& asset, const LKRect& itemFrame) override;
};

// Children it makes: root "Slider" with "slideClipArea" (slots "SliderControl_<name>_A", "_B", "_C"),
// "leftNavBtnLayer"."leftNavigationBtn" and "rightNavBtnLayer"."rightNavigationBtn".
class CSliderControl : public TCarousel<Exp56::CSliderControl> {};

// Children it makes: root "SlideshowControl" with "assetClipArea" (slots "AssetControl_<name>_A" and "_B").
class CSlideshowControl : public TCarousel<Exp56::CSlideshowControl> {};

// Children it makes: root "TabbedControl" with "tabClipArea" ("tabArea" with tabs "0", "1", ...;
// "mainDisplayArea" with "AnimationContainer_A"/"_B", each holding "asset"), or "PlaylistEmpty".
class CTabbedControl : public TCarousel<Exp56::CTabbedControl> {};

extern template class TCarousel<Exp56::CSliderControl>;
extern template class TCarousel<Exp56::CSlideshowControl>;
extern template class TCarousel<Exp56::CTabbedControl>;

}  // namespace ExpDriveThru
