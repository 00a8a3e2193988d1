/*
 * Sends an action from any of the three carousels to the current driver by its id alone; the asset
 * and frame are not used.
 */
#include "stall/ui/experiences/DriveThru/Controls/CarouselControls.h"

#include "stall/ui/experiences/CurrentExperience.h"
#include "stall/ui/experiences/DriveThru/ExperienceDriver_DriveThru.h"

namespace ExpDriveThru {

template <typename Carousel>
void TCarousel<Carousel>::RequestAction(const std::string& actionId, const CExperienceAsset&, const LKRect&)
{
    if (CExperienceDriver_DriveThru* driver = CurrentDriver<CExperienceDriver_DriveThru>()) {
        driver->OnAssetAction(actionId);
    }
}

// The member body is visible only here, so another carousel type needs its own line here and in
// the header.
template class TCarousel<Exp56::CSliderControl>;
template class TCarousel<Exp56::CSlideshowControl>;
template class TCarousel<Exp56::CTabbedControl>;

}  // namespace ExpDriveThru
