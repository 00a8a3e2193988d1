#pragma once

#include "lumenkraft/core/LKItemController.h"

class CLKBaseItem;

namespace ExpDriveThru {

// The total over the whole screen once the order is totaled: a dark layer fading in, the total in the upper half
// and a message sliding into the lower half. Its items are its own children, built in code.
class CTotalOverlayController : public Core::CLKItemController {
public:
    void CreateChildren() override;
    void OnAttached() override;
    void OnShow() override;
    void OnHide() override;
    // Writes the driver's latest receipt total into the texts: at its attachment and for every receipt after it.
    void ShowTotal();

    CLKBaseItem* GetOverlayLayer() const { return m_overlayLayer; }
    CLKBaseItem* GetTopLayer() const { return m_topLayer; }
    CLKBaseItem* GetTopText() const { return m_topText; }
    CLKBaseItem* GetBottomLayer() const { return m_bottomLayer; }
    CLKBaseItem* GetBottomText() const { return m_bottomText; }

private:
    // Owned by the item tree.
    CLKBaseItem* m_overlayLayer = nullptr;
    CLKBaseItem* m_topLayer = nullptr;
    CLKBaseItem* m_topText = nullptr;
    CLKBaseItem* m_bottomLayer = nullptr;
    CLKBaseItem* m_bottomText = nullptr;
};

}  // namespace ExpDriveThru
