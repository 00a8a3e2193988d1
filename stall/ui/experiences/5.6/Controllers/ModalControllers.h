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

// What tells one modal's course from another's.
struct ModalRow {
    const char* animatedChild;
    const char* enterName;
    float enterSeconds;
    const char* exitName;
    float exitSeconds;
    LKEasingFunction easing;
    // Whether the finished callbacks remove the enter animation by name.
    bool removesEnterAtEnds;
    const char* timerName;
    // The driver's setting in whole seconds; null for a modal without a time-out.
    int32_t (CExperienceDriver_56::*timeout)() const;
    // The driver's end of this modal; null where the member ends it itself.
    void (CExperienceDriver_56::*close)();
};

// The course every 5.6 modal runs: texts from the campaign copy, one child animated in, a time-out (a UI timer),
// the child animated out, then the driver ends the overlay. The members add their texts, buttons and movements.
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

    explicit CModalController(const ModalRow& row);

    virtual void FillCopy() = 0;
    // A fade unless the member moves its child otherwise.
    virtual std::vector<Track> EnterTracks() const;
    virtual std::vector<Track> ExitTracks() const;
    virtual void Close();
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
    // Whole seconds; negative for a modal without a time-out.
    int32_t TimeoutSeconds() const;

    ModalRow m_row;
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
    void Close() override;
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

    bool m_customerCheckedIn = true;
};

class CDeliveryOverlayController : public CModalController {
public:
    CDeliveryOverlayController();
    void SetHasCarhopName(bool hasName) { m_hasCarhopName = hasName; }

private:
    void FillCopy() override;

    bool m_hasCarhopName = false;
};

class CTicketAssignFailureAlertController : public CModalController {
public:
    CTicketAssignFailureAlertController();

private:
    void FillCopy() override;
};

class CStillHereWarningController : public CModalController {
public:
    CStillHereWarningController();
    void Connect(bool connect) override;
    void OnShow() override;
    void OnHide() override;

private:
    void FillCopy() override;
    void OnEnterFinished() override;
    void OnExitFinished() override;
    void OnClicked(CLKBaseItem*, const LKEventArgument&);
    void OnDown(CLKBaseItem*, const LKEventArgument&) { Press(5); }
    void OnUp(CLKBaseItem*, const LKEventArgument&) { Press(0); }
    void Press(int padding);
};

}  // namespace Exp56
