#pragma once

#include "lumenkraft/core/LKRect.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

class CBaseExperienceControl;
class CLKBaseItem;
struct CPhaseDefinition;

// One phase of a visit on the stall screen: owns its controls and, while shown, a root item under "MainId.base"
// that carries the phase's background. Only the active controls are shown, hidden and notified.
class CBaseExperienceScreen {
public:
    CBaseExperienceScreen();
    virtual ~CBaseExperienceScreen();
    CBaseExperienceScreen(const CBaseExperienceScreen&) = delete;
    CBaseExperienceScreen& operator=(const CBaseExperienceScreen&) = delete;

    // Builds the active controls in list order, then the inactive ones in name order.
    virtual void Build();
    virtual void OnTimerElapsed();
    virtual void Show();
    virtual void Hide();
    virtual void Refresh();
    virtual void OnOverlayShown();
    virtual void OnOverlayHidden();
    virtual void BroadcastEvent(const std::string& eventName, void* data);
    virtual void SetOverlayActive(bool active);

    void AddControl(const std::string& name, const std::string& typeName, const LKRect& frame,
                    std::unique_ptr<CBaseExperienceControl> control);
    // The control already carries its name, type name and frame.
    void AddControl(std::unique_ptr<CBaseExperienceControl> control);
    void AddInactiveControl(const std::string& name, const std::string& typeName, const LKRect& frame,
                            std::unique_ptr<CBaseExperienceControl> control);
    // The name is also the type name.
    void AddInactiveControl(const std::string& name, const LKRect& frame,
                            std::unique_ptr<CBaseExperienceControl> control);
    // Moves the inactive control of that name to the end of the active list, shown when the screen is.
    void ActivateControl(const std::string& name);
    // ActivateControl unless an active control already has that name.
    void EnsureControlActive(const std::string& name);
    // Moves the first active control of that name to the inactive ones, hidden first when the screen is shown.
    void DeactivateControl(const std::string& name);
    void DeactivateControlIfActive(const std::string& name);
    void DeactivateAllControls();
    bool IsControlActive(const std::string& name) const;
    // The active control of that name, else the inactive one, else null.
    CBaseExperienceControl* FindControl(const std::string& name) const;
    const std::vector<std::unique_ptr<CBaseExperienceControl>>& GetActiveControls() const { return m_activeControls; }

    // Copies the phase's background colour and background media id.
    void SetBackground(const CPhaseDefinition& phase);
    void PlayAnimation(const std::string& name);
    // True only when every active control has finished it (true with none).
    bool AreAnimationsFinished(const std::string& name) const;

    void SetName(const std::string& name) { m_name = name; }
    const std::string& GetName() const { return m_name; }
    bool IsShowing() const { return m_showing; }
    const std::string& GetBackgroundColor() const { return m_backgroundColor; }
    const std::string& GetBackgroundImage() const { return m_backgroundImage; }

private:
    std::string m_name;
    bool m_showing = false;
    std::string m_backgroundColor;
    std::string m_backgroundImage;
    // Owned by "MainId.base" while shown; deleted from it on Hide.
    CLKBaseItem* m_rootItem = nullptr;
    std::vector<std::unique_ptr<CBaseExperienceControl>> m_activeControls;
    std::map<std::string, std::unique_ptr<CBaseExperienceControl>> m_inactiveControls;
};
