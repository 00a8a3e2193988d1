#pragma once

#include "lumenkraft/package/LKPackage.h"
#include "stall/modules/retail/Drivers/ExperienceDefinition.h"
#include "stall/ui/experiences/BaseExperienceDriver.h"
#include "stall/ui/modes/BaseUIMode.h"
#include "stall/ui/packages/CustomerProfilePackage.h"
#include "utilities/Event.h"
#include "utilities/FileSystem.h"
#include "utilities/Thread.h"

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <memory>
#include <string>
#include <vector>

class CActionContent;
class CDaypart;
class CExperienceAsset;
class CMarketingAction;
class CMarketingDataHandle;
class CMarketingPackage;

// What the customer sees: owns the customer experiences, loads the one the active marketing names behind a
// loading screen on a thread of its own, starts its driver and hands it every retail bus packet. It also keeps
// the campaign's content tables and builds the texts and media records the experiences show.
class CRetailUIMode : public CBaseUIMode {
public:
    enum ExperienceLoaderState { NoExperience = 0, Loading = 1, Running = 2 };

    // One experience as the mode registers it: its driver and its UI package.
    struct Experience {
        std::string name;
        std::unique_ptr<CBaseExperienceDriver> driver;
        std::unique_ptr<CLKPackage> package;
    };
    // Makes the experiences Load registers; tests register their own.
    using ExperienceFactory = std::function<std::vector<Experience>()>;

    // The campaign tables a standard loader copies out of its record.
    struct ContentTables {
        std::map<std::string, CMediaItem> media;
        std::map<std::string, CCopyItem> copy;
        std::map<std::string, CMenuItemDescription> plu;
        std::map<std::string, CActionDefinition> actions;
    };

    // How long Shutdown waits for a running loader before it leaves it running, as long as for the other
    // workers that will not stop.
    static constexpr uint32_t kLoaderShutdownWaitMs = 3000;

    // The experience packages are read below the program's folder.
    explicit CRetailUIMode(std::string programFolder = GetModuleDirectory(),
                           ExperienceFactory experiences = &MakeExperiences);
    ~CRetailUIMode() override;

    static std::vector<Experience> MakeExperiences();

    void ReloadConfig() override;
    void Load() override;
    void Activate() override;
    void Deactivate() override;
    void Unload() override;
    void Shutdown() override;
    void Tick() override;
    void HandlePacket(std::unique_ptr<CAppBusPacket> packet) override;

    // Experience registry and management.
    void RegisterExperience(const std::string& name, std::unique_ptr<CBaseExperienceDriver> driver,
                            std::unique_ptr<CLKPackage> package);
    CBaseExperienceDriver* GetExperienceDriver() const { return m_currentDriver; }
    // A customer's picture is decoding, or decoded and not yet shown.
    bool IsProfileImagePending() const { return m_profilePicture.IsPending(); }
    CBaseExperienceDriver* FindDriver(const std::string& name) const;
    int GetLoaderState() const { return m_state; }
    std::string GetExperienceName() const;
    // A file of the running experience's package: relative paths of its pictures are read from beside the
    // program, where the package is loaded, never from the working folder.
    std::string GetExperienceFilePath(const std::string& relativePath) const;
    std::string GetDaypartName() const;
    void StopExperience();
    bool IsLoadingScreenShown() const;
    int GetLoadingTimerId() const { return m_loadingTimerId; }
    int GetDotsFrame() const { return m_dotsFrame; }

    // State kept for the experiences.
    int GetStallNumber() const { return m_stallNumber; }
    int GetVisitPhase() const { return m_visitPhase; }
    bool IsBffConnected() const { return m_bffConnected; }
    bool IsMediaShowingInEmpty() const { return m_mediaShowingInEmpty; }
    // Null under standard marketing.
    CMarketingDataHandle* GetMarketingDataHandle() const { return m_activeRecord ? nullptr : m_activeDataHandle.get(); }
    bool IsCarhopAssistRequested() const { return m_carhopAssistRequested; }
    bool IsAdminRequested() const { return m_adminRequested; }
    void RequestCarhopAssist() { m_carhopAssistRequested = true; }
    void RequestAdmin() { m_adminRequested = true; }
    void RequestMobileCode();
    void SendCustomerCheckout();
    void ResetTimer();
    void UpdateStateStream(const std::string& streamName, int kind, int reason);

    // Content of the active campaign.
    const std::string& GetLanguage() const { return m_language; }
    void SetLanguage(const std::string& code);
    void SetCopyVariable(const std::string& name, const std::string& text);
    std::string GetCopyVariable(const std::string& name) const;
    bool HasCopyVariable(const std::string& name) const;
    void RemoveCopyVariable(const std::string& name);
    // Never empty: the copy id when nothing better can be built.
    std::string GetCopyText(const std::string& copyId) const;
    std::string GetPluDescription(const std::string& plu) const;
    // Relative to GetMediaFolder.
    std::string GetMediaPath(const std::string& mediaId) const;
    std::string GetMediaPromoName(const std::string& mediaId) const;
    // True for a video.
    bool GetMediaKind(const std::string& mediaId) const;
    std::string GetMediaFolder() const;
    void GetAction(CMarketingAction& out, const std::string& actionId) const;
    // Null when the campaign has no such action.
    std::unique_ptr<CMarketingAction> FindAction(const std::string& actionId) const;
    void BuildExperienceAsset(CExperienceAsset& out, const CExperiencePlaylistItem& raw) const;
    void ResetMarketingContent();
    const ContentTables& GetContentTables() const { return m_content; }
    // Replaces the campaign tables, as a finished standard load does.
    void SetContentTables(ContentTables tables) { m_content = std::move(tables); }

    // Test hook: how long Shutdown waits for a loader; kLoaderShutdownWaitMs unless a test shortens it.
    void SetLoaderShutdownWait(uint32_t milliseconds) { m_loaderShutdownWaitMs = milliseconds; }
    // Test hook: a registered driver runs as the current one without a campaign load.
    void SetCurrentDriverForTest(CBaseExperienceDriver* driver) { m_currentDriver = driver; }

private:
    struct LoadJob;

    void RegisterExperiences();
    void UnloadExperiences();
    void TakeLegacyProposal(bool switching);
    void TakeStandardProposal(bool switching);
    void StartExperienceWhenLoaded();
    bool StartLoader(std::shared_ptr<LoadJob> job);
    void StartLegacyLoader();
    void StartStandardLoader();
    void FinishLoad();
    void AbandonLoader();
    // The experience's packages are stacked only while the mode is active: item types another mode's layouts
    // name (its "Text") are then never the experience's, however long the experience took to load.
    void StackExperiencePackages(bool stacked);
    static int LoadLegacyMarketingThread(const std::shared_ptr<LoadJob>& job);
    static int LoadStandardMarketingThread(const std::shared_ptr<LoadJob>& job);
    void NotifyMarketingUpdated();
    void ShowLoadingScreen();
    void HideLoadingScreen();
    void StartLoadingAnimation();
    void StopLoadingAnimation();
    void OnLoadingDotsTimer();
    void SetWindowTitle(const std::string& campaign, const std::string& experience, const std::string& daypart);
    void SendActivateModule(const std::string& module);
    void SendToRetailModule(const std::string& verb, const std::string& resource, const std::string& type);

    void OnScan(CAppBusPacket& packet);
    void OnProfileImage(CAppBusPacket& packet);
    void FinishProfileImage();
    void OnMobileCode(const CAppBusPacket& packet);
    void OnDaypartProposal(CAppBusPacket& packet);
    void OnStandardProposal(CAppBusPacket& packet);

    // False for a token it cannot read; a variable that is not set is left out and clears `complete`.
    bool BuildTokenText(const std::vector<CCopyToken>& tokens, std::string& out, bool& complete) const;
    const std::vector<CCopyToken>* FindTranslation(const std::map<std::string, std::vector<CCopyToken>>& by) const;
    void BuildActionContent(CActionContent& out, const CActionDefinition& data) const;
    template <typename Boxes>
    void AddTextBoxes(Boxes& boxes, const std::vector<CTextOverlay>& overlays) const;

    std::string m_programFolder;
    ExperienceFactory m_experienceFactory;

    std::map<std::string, std::unique_ptr<CBaseExperienceDriver>> m_drivers;
    std::map<std::string, std::unique_ptr<CLKPackage>> m_packages;
    CBaseExperienceDriver* m_currentDriver = nullptr;
    // The customer's picture while it decodes; shown by the tick that finds it decoded.
    CProfilePictureDecoder m_profilePicture;

    ExperienceLoaderState m_state = NoExperience;
    CThread m_loaderThread;
    // Shared with the loader, which sets it at its end even when the mode is gone by then.
    std::shared_ptr<CEvent> m_loaderDone = std::make_shared<CEvent>();
    // The running (or last) load; the loader thread holds it too.
    std::shared_ptr<LoadJob> m_job;
    bool m_active = false;
    uint32_t m_loaderShutdownWaitMs = kLoaderShutdownWaitMs;
    int m_loadingTimerId = -1;
    int m_dotsFrame = 0;
    // The campaign's media package while an experience runs; deleted once unloaded.
    CMarketingPackage* m_marketingPackage = nullptr;

    bool m_legacyPending = false;
    std::unique_ptr<CDaypart> m_proposedDaypart;
    std::string m_proposedMediaFolder;
    std::unique_ptr<CMarketingDataHandle> m_proposedDataHandle;
    bool m_standardPending = false;
    std::unique_ptr<StandardMarketingRecord> m_proposedRecord;

    std::unique_ptr<CDaypart> m_activeDaypart;
    std::string m_activeMediaFolder;
    std::unique_ptr<CMarketingDataHandle> m_activeDataHandle;
    // Shared with a standard loader reading it.
    std::shared_ptr<const StandardMarketingRecord> m_activeRecord;

    bool m_carhopAssistRequested = false;
    bool m_adminRequested = false;
    bool m_bffConnected = false;
    int m_visitPhase = 0;
    int m_stallNumber = 0;
    bool m_mediaShowingInEmpty = false;

    std::string m_language = "en";
    std::map<std::string, std::string> m_copyVariables;
    // Copies whose text could not be built whole, reported once until the language or a variable changes.
    mutable std::set<std::string> m_incompleteCopyReported;
    ContentTables m_content;
};
