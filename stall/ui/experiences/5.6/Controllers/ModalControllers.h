#pragma once

#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItemController.h"

#include <cstdint>
#include <string>
#include <vector>

class CExperienceDriver_56;
class CLKAnimation;
class CLKBaseItem;
struct LKEventArgument;

namespace Exp56 {

enum class ModalState : int32_t { Hidden = 0, Entering = 1, Shown = 2, Exiting = 3, Finished = 4 };

// The course every 5.6 modal runs: texts from the campaign copy, one child animated in, a time-out (a UI timer),
// the child animated out, then the driver ends the overlay. The members fill in their names, animations and ends.
class CModalController : public Core::CLKItemController {
public:
    ~CModalController() override;

    void OnDetached() override;
    void OnHide() override;

    // The driver whose overlay this is; set by the arbitration before LoadCopy.
    void SetDriver(CExperienceDriver_56* driver) { m_driver = driver; }
    void LoadCopy();
    void PlayEnter();

    ModalState GetState() const { return m_state; }
    CLKBaseItem* GetAnimatedItem() const { return m_animatedItem; }
    int GetTimerId() const { return m_timerId; }

protected:
    // One animated property: the start value (unset for none) and the target.
    struct Track {
        const char* key;
        const char* property;
        bool hasStart;
        float start;
        float target;
    };

    CModalController(const char* animatedChild, const char* timerName, const char* enterName, const char* exitName);

    virtual void FillCopy() = 0;
    virtual std::vector<Track> EnterTracks() const = 0;
    virtual std::vector<Track> ExitTracks() const = 0;
    virtual float EnterSeconds() const = 0;
    virtual float ExitSeconds() const = 0;
    virtual LKEasingFunction Easing() const = 0;
    // Whole seconds of the driver's setting; negative for a modal without a time-out.
    virtual int32_t TimeoutSeconds() const = 0;
    // The driver's end of this modal.
    virtual void Close() = 0;
    // Whether the finished callbacks remove the enter animation by name.
    virtual bool RemovesEnterAtEnds() const { return false; }
    virtual void OnEnterFinished();
    virtual void OnExitFinished();

    void PlayExit();
    void StartTimeout();
    void StopTimeout();
    void OnTimeout();
    void SetText(const char* property, const std::string& text);
    std::string Copy(const std::string& key) const;
    void LayOutChild(const char* child);

    CExperienceDriver_56* m_driver = nullptr;
    ModalState m_state = ModalState::Hidden;
    CLKBaseItem* m_animatedItem = nullptr;
    int m_timerId = -1;

private:
    void Animate(const char* name, float seconds, const std::vector<Track>& tracks,
                 void (CModalController::*finished)(CLKAnimation*));
    void EnterFinished(CLKAnimation*);
    void ExitFinished(CLKAnimation*);
    void RemoveAnimations();

    const char* m_animatedChild;
    const char* m_timerName;
    const char* m_enterName;
    const char* m_exitName;
};

class CCustomerCheckoutConfirmationController : public CModalController {
public:
    CCustomerCheckoutConfirmationController();
    void Connect(bool connect) override;
    bool IsConfirmed() const { return m_confirmed; }

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 0.1425f; }
    float ExitSeconds() const override { return 0.1425f; }
    LKEasingFunction Easing() const override { return &EaseBackIn; }
    int32_t TimeoutSeconds() const override;
    void Close() override;
    bool RemovesEnterAtEnds() const override { return true; }
    void OnYesClicked(CLKBaseItem*, const LKEventArgument&);
    void OnCancelClicked(CLKBaseItem*, const LKEventArgument&);
    void Choose(bool confirmed);

    bool m_confirmed = false;
};

class CLogoutConfirmationController : public CModalController {
public:
    CLogoutConfirmationController();
    void Connect(bool connect) override;

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 1.0f; }
    float ExitSeconds() const override { return 1.0f; }
    LKEasingFunction Easing() const override { return &EaseCubicInOut; }
    int32_t TimeoutSeconds() const override;
    void Close() override;
    void OnLogoutClicked(CLKBaseItem*, const LKEventArgument&);
    void OnCancelClicked(CLKBaseItem*, const LKEventArgument&);
    void OnLogoutDown(CLKBaseItem*, const LKEventArgument&) { Press("logout-area-padding-bottom", 5); }
    void OnLogoutUp(CLKBaseItem*, const LKEventArgument&) { Press("logout-area-padding-bottom", 0); }
    void OnCancelDown(CLKBaseItem*, const LKEventArgument&) { Press("logout-cancel-padding-bottom", 5); }
    void OnCancelUp(CLKBaseItem*, const LKEventArgument&) { Press("logout-cancel-padding-bottom", 0); }
    void Press(const char* property, int padding);
};

class CCustomerMessageController : public CModalController {
public:
    CCustomerMessageController();
    void SetCustomerCheckedIn(bool checkedIn) { m_customerCheckedIn = checkedIn; }

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 1.0f; }
    float ExitSeconds() const override { return 1.0f; }
    LKEasingFunction Easing() const override { return &EaseCubicInOut; }
    int32_t TimeoutSeconds() const override;
    void Close() override;

    bool m_customerCheckedIn = true;
};

class CDeliveryOverlayController : public CModalController {
public:
    CDeliveryOverlayController();
    void SetHasCarhopName(bool hasName) { m_hasCarhopName = hasName; }

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 1.0f; }
    float ExitSeconds() const override { return 1.0f; }
    LKEasingFunction Easing() const override { return &EaseLinear; }
    int32_t TimeoutSeconds() const override;
    void Close() override;
    bool RemovesEnterAtEnds() const override { return true; }

    bool m_hasCarhopName = false;
};

class CTicketAssignFailureAlertController : public CModalController {
public:
    CTicketAssignFailureAlertController();

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 0.5f; }
    float ExitSeconds() const override { return 1.0f; }
    LKEasingFunction Easing() const override { return &EaseLinear; }
    int32_t TimeoutSeconds() const override;
    void Close() override;
    bool RemovesEnterAtEnds() const override { return true; }
};

class CStillHereWarningController : public CModalController {
public:
    CStillHereWarningController();
    void Connect(bool connect) override;
    void OnShow() override;
    void OnHide() override;

private:
    void FillCopy() override;
    std::vector<Track> EnterTracks() const override;
    std::vector<Track> ExitTracks() const override;
    float EnterSeconds() const override { return 0.5f; }
    float ExitSeconds() const override { return 0.5f; }
    LKEasingFunction Easing() const override { return &EaseLinear; }
    int32_t TimeoutSeconds() const override { return -1; }
    void Close() override;
    void OnEnterFinished() override;
    void OnExitFinished() override;
    void OnClicked(CLKBaseItem*, const LKEventArgument&);
    void OnDown(CLKBaseItem*, const LKEventArgument&) { Press(5); }
    void OnUp(CLKBaseItem*, const LKEventArgument&) { Press(0); }
    void Press(int padding);
};

}  // namespace Exp56
