#pragma once

#include "stall/ui/stall_common/ScreenItemController.h"
#include "utilities/TString.h"

#include <string>

class CAdminUIMode;
class CLKAnimation;

// The admin and setup screens the "Admin" package names. Each reads what it shows from the admin UI mode and
// sends the administrator's choices through it; the mode binds itself after it has attached the layout.
namespace Admin {

// What every admin screen shares: the mode pointer, and the items below the screen (a missing one is named by
// its path).
class CAdminScreenController : public StallCommon::CScreenItemController {
public:
    void SetUIMode(CAdminUIMode* mode) { m_mode = mode; }
    CAdminUIMode* GetUIMode() const { return m_mode; }

    // The mode binds itself again once the whole layout is attached.
    void OnAttached() override { m_mode = nullptr; }

private:
    CTString DescribeMissingItem(const CTString& path) const override { return path; }
    void LogMissing(const CTString& what, const CTString& owner) const override;

    CAdminUIMode* m_mode = nullptr;
};

// The admin layout's root: shows the screen of the mode's current layout after resetting every screen.
class CAdminController : public CAdminScreenController {
public:
    // The root keeps its mode across the attach: the mode binds it before adding the layout.
    void OnAttached() override {}

    virtual void ResetScreens();
};

class CAdminLoginScreenController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    // Empties the typed password and error line, shows Cancel and the lower key layout.
    virtual void ClearEntry();
    // Shows the mode's login error (emptying the password), hides Cancel when the mode disables it, and shows
    // the image version.
    virtual void Reset();

    void OnKeyClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnBackspaceClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnShiftToggled(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLoginClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCancelClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    bool IsShifted() const { return m_shift; }
    // The number of characters typed; the characters themselves never leave the controller but to the mode.
    size_t GetPasswordLength() const { return m_password.size(); }

private:
    void ShowMaskedPassword();
    void ShowPasswordError(const CTString& text);
    void HidePasswordError();
    void ShowLowerCaseKeys();
    void ShowUpperCaseKeys();
    void ShowKeys(bool upper);

    bool m_shift = false;
    std::string m_password;
};

class CStallDiagnosticsController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    // Fills the screen from the mode's diagnostic values and shows the refresh button as the mode says.
    virtual void ShowInfo();

    void OnStallSetupClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLogOffClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnRestartClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnContinueClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnRefreshClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnSonarClicked(CLKBaseItem* sender, const LKEventArgument& argument);
};

class CSonarAnalysisController : public CAdminScreenController {
public:
    void Connect(bool connect) override;
    // The live readings of the last diagnostics record.
    void ShowInfo();

    void OnRunStopClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnSaveClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnBackClicked(CLKBaseItem* sender, const LKEventArgument& argument);
};

class CSetupHardwareController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    void Reset();

    void OnStandardClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPatioClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnDriveThruClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnWiredClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnWirelessClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnNetworkIDKClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnContinueClicked(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ChooseStallType(int type, const char* button);
    void ChooseNetworkType(int type, const char* button);
    void ResetStallTypeButtons();
    void ResetNetworkTypeButtons();
    void ApplyChoices();
    void Submit();

    bool m_stallTypeChosen = false;
    bool m_networkTypeChosen = false;
    // Standard and wireless until chosen: only the hidden Continue could send them unchosen.
    int m_stallType = 0;
    int m_networkType = 0;
};

class CSetupIdentityController : public CAdminScreenController {
public:
    void Connect(bool connect) override;
    void OnAttached() override;

    // Starts the step afresh, only while the identity step is the mode's layout.
    void Reset();

    void OnStoreFieldClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnStallFieldClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnDigitClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnClearClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnConfirmClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    // A digit 0 to 9, or -1 for the clear key, into the active field.
    void EnterKey(int key);
    void SetActiveField(int field);
    int GetStoreNumber() const { return m_storeNumber; }
    int GetStallNumber() const { return m_stallNumber; }
    int GetActiveField() const { return m_activeField; }

    static bool IsAcceptableStore(int store);
    static bool IsAcceptableStall(int stall);

private:
    void ShowFieldText(const CTString& text, int field);
    void Validate();

    int m_activeField = 0;
    int m_storeNumber = -1;
    int m_stallNumber = -1;
};

class CSetupOrientationController : public CAdminScreenController {
public:
    // The display's current orientation (0 to 3); tests may replace it.
    using OrientationReader = int (*)();

    void Connect(bool connect) override;

    void OnTopClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnLeftClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnBottomClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnRightClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    // The arrow's edge added to the display's current rotation.
    static int OrientationFor(int arrow, int display);
    static void SetOrientationReader(OrientationReader reader);

private:
    void OnArrowClicked(int arrow);
};

class CSetupRedButtonAutoController : public CAdminScreenController {
public:
    ~CSetupRedButtonAutoController() override;

    // Plays the bubbles while the automatic step is the mode's layout, stops them otherwise.
    void Reset();

    static constexpr const char* kAnimationName = "SetupRedButtonAutoControllerLoading";

private:
    void StartLoadingAnimation();
    void StopLoadingAnimation();
    void OnLoadingAnimationFinished(CLKAnimation* animation);
};

class CSetupRedButtonManualController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    void Reset();

    void OnTarvexClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnIDTechClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnProviderIDKClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnAutodetectClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnContinueClicked(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ChooseProvider(int provider, const char* button);
    void ResetProviderButtons();

    // The IDTECH provider until chosen: only the hidden Continue could send it unchosen.
    int m_provider = 0;
};

class CSetupSummaryController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    // Writes the mode's set-up values, only while the summary is the mode's layout.
    void Reset();

    void OnReconfigureRedButtonClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnRetryClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnSaveClicked(CLKBaseItem* sender, const LKEventArgument& argument);

    static const char* StallTypeText(int type);
    static const char* NetworkTypeText(int type);
    static const char* TimeZoneText(int zone);
    static const char* RedButtonText(int provider);
};

class CSetupTimezoneController : public CAdminScreenController {
public:
    void Connect(bool connect) override;

    void Reset();
    // Keeps the zone of that exact name, or "No Selected Time", and highlights it.
    void SelectTimezone(const CTString& zone);
    // Sends the kept zone's code.
    void SendSelection();
    const CTString& GetSelectedZone() const { return m_selectedZone; }

    void OnEasternClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCentralClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMountainClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPacificClicked(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnEasternPressed(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnCentralPressed(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnMountainPressed(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnPacificPressed(CLKBaseItem* sender, const LKEventArgument& argument);
    void OnZoneReleased(CLKBaseItem* sender, const LKEventArgument& argument);

private:
    void ShowHighlight(const char* highlight);
    void ClickZone(int zone);

    CTString m_selectedZone;
};

}  // namespace Admin
