#pragma once

#include "data/marketing/MarketingRecords.h"
#include "lumenkraft/core/LKItemController.h"

#include <cstdint>
#include <string>

class CLKAnimation;
class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

enum class LearnMoreModalState : int32_t { Open = 0, Entering = 1, Closing = 2, Closed = 3 };

// The learn-more modal: the action's picture with its texts and a back button; it closes by the button, a tap on
// the picture or after the content's display time, then tells the driver.
class CLearnMoreController : public Core::CLKItemController {
public:
    CLearnMoreController() = default;
    ~CLearnMoreController() override;

    void OnDetached() override;
    void OnHide() override;

    void SetAction(const CMarketingAction& action);
    void BuildModal();
    void PlayEnter();

    LearnMoreModalState GetState() const { return m_state; }
    const std::string& GetActionId() const { return m_actionId; }
    int GetTimerId() const { return m_timerId; }

protected:
    // What another experience's modal does differently: a plain touch area and a slide-out without a fade.
    struct Look {
        bool observedArea = true;
        bool fadeOnExit = true;
    };
    explicit CLearnMoreController(const Look& look)
        : m_look(look)
    {}
    // The experience's driver hears that the action is closed.
    virtual void TellDriverClosed();
    // A modal that cannot slide in would never take a tap nor start its timer: it gives way at once.
    void CloseAtOnce();
    void SetState(LearnMoreModalState state) { m_state = state; }

private:
    std::string AnimationName(const char* suffix) const;
    void OnEnterFinished(CLKAnimation*);
    void OnExitFinished(CLKAnimation*);
    void OnCloseRequested(CLKBaseItem*, const LKEventArgument&);
    void OnBackPressedDown(CLKBaseItem*, const LKEventArgument&);
    void OnBackPressedUp(CLKBaseItem*, const LKEventArgument&);
    void OnAutoClose();
    void KillTimer();
    void MoveBackButton(float dx, float dy);
    void PlayExit();

    Look m_look;
    LearnMoreModalState m_state = LearnMoreModalState::Open;
    std::string m_actionId;
    CActionContent m_content;
    CLKBaseItem* m_baseLayer = nullptr;
    CLKBaseItem* m_imageItem = nullptr;
    CLKBaseItem* m_textOverlay = nullptr;
    CLKBaseItem* m_mouseArea = nullptr;
    CLKBaseItem* m_backButtonLayer = nullptr;
    CLKBaseItem* m_backButton = nullptr;
    int m_timerId = -1;
};

// One tab of the tabbed control: its picture, a red selection bar and a touch area that fires "onClicked".
class CTabController : public Core::CLKItemController {
public:
    void DeclareEvents(bool bind) override;

    void BuildTab();
    void SetImage(const std::string& path, bool keepAspectRatio);
    void Apply();
    void SetSelected(bool selected);
    void ApplySelection();

    int32_t GetSelectedState() const { return m_selectedState; }
    void SetSelectedStateForTest(int32_t state) { m_selectedState = state; }
    const std::string& GetImagePath() const { return m_imagePath; }

private:
    void OnTabClicked(CLKBaseItem*, const LKEventArgument&);

    int32_t m_selectedState = 0;
    std::string m_imagePath;
    bool m_keepAspectRatio = true;
    CLKBaseItem* m_imageLayer = nullptr;
    CLKBaseItem* m_backgroundRect = nullptr;
    CLKBaseItem* m_tabImage = nullptr;
    CLKBaseItem* m_selectionIndicator = nullptr;
    CLKBaseItem* m_mouseArea = nullptr;
};

}  // namespace Exp56
