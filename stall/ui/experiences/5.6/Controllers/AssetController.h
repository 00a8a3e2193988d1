#pragma once

#include "data/marketing/MarketingRecords.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/core/LKRect.h"

#include <cstdint>
#include <string>

class CBaseExperienceControl;
class CLKAnimation;
class CLKBaseItem;
class CVideoDecodeSession;
struct LKEventArgument;

namespace Exp56 {

enum class AssetMediaMode : int32_t { None = 0, Image = 1, Video = 2 };

// One campaign asset in its item: the picture or video, its text boxes and its first action button. It counts
// a picture's seconds down and fires "onAssetExpired"; a video expires when it ends.
class CAssetController : public Core::CLKItemController {
public:
    CAssetController() = default;
    ~CAssetController() override;

    void RegisterProperties(CLKPropertyMap& properties) override;
    void DeclareEvents(bool bind) override;
    void CreateChildren() override;
    void OnAttached() override;
    void OnDetached() override;

    void SetAsset(const CExperienceAsset& asset);
    const CExperienceAsset& GetAsset() const { return m_asset; }
    void SetItemId(const std::string& itemId) { m_itemId = itemId; }
    const std::string& GetItemId() const { return m_itemId; }
    void SetOwnerControl(CBaseExperienceControl* control) { m_ownerControl = control; }
    void SetRemainingSeconds(int32_t seconds) { m_remainingSeconds = seconds; }
    int32_t GetRemainingSeconds() const { return m_remainingSeconds; }

    void ShowAsset();
    // The same entry built again in another language: new texts over the media that plays on, or the media too
    // when the language has a picture of its own.
    void Relabel(const CExperienceAsset& asset);
    void ReloadMedia(bool resetButton);
    void ReloadMediaWithEntry(bool playEntry);
    void Resume(bool playEntry);
    void PauseVideo();
    void ResumeVideo();
    void OnSecondElapsed();
    void OnActionClosed(const std::string& eventName, const std::string& actionId);
    void RemoveButtonLayer();

    AssetMediaMode GetMode() const { return m_mode; }
    bool IsActionActive() const { return m_actionActive != 0; }
    float GetOpacity() const { return m_opacity; }
    CVideoDecodeSession* GetVideoSession() const { return m_videoSession; }
    CLKBaseItem* GetImageLayer() const { return m_imageLayer; }
    CLKBaseItem* GetVideoItem() const { return m_videoItem; }
    CLKBaseItem* GetTextOverlay() const { return m_textOverlay; }
    CLKBaseItem* GetButtonLayer() const { return m_buttonLayer; }
    CLKBaseItem* GetButton() const { return m_buttonItem; }
    float GetScaleX() const;
    float GetScaleY() const;

    static bool IsImageAsset(const CExperienceAsset& asset);
    static bool IsVideoAsset(const CExperienceAsset& asset);

private:
    void LoadMedia();
    void LoadFailed(int32_t durationMs);
    void StopVideoSession();
    void OnVideoFrame(CVideoDecodeSession& session);
    void OnVideoFinished(CLKBaseItem*, const LKEventArgument&);
    void Expire();
    void BuildTextOverlay();
    void FitTexts();
    void SetTextOpacity();
    bool IsAttachedToWindow() const;
    void CreateActionButton();
    void UpdateActionButton();
    void ReportAction();
    void ResetActionButton();
    void PlayButtonEnter();
    void PlayButtonExit();
    void OnActionButtonClicked(CLKBaseItem*, const LKEventArgument&);
    void SetMediaOpacity();
    void DeleteMediaChildren();
    std::string AnimationName(const char* suffix) const;
    LKRect ButtonRect() const;

    CExperienceAsset m_asset;
    std::string m_itemId;
    AssetMediaMode m_mode = AssetMediaMode::None;
    int32_t m_actionActive = 0;
    float m_opacity = 1.0f;
    CVideoDecodeSession* m_videoSession = nullptr;
    CLKBaseItem* m_mediaArea = nullptr;
    CLKBaseItem* m_imageLayer = nullptr;
    CLKBaseItem* m_videoItem = nullptr;
    float m_designWidth = 0;
    float m_designHeight = 0;
    CLKBaseItem* m_textOverlay = nullptr;
    CLKBaseItem* m_buttonLayer = nullptr;
    CLKBaseItem* m_buttonItem = nullptr;
    int32_t m_remainingSeconds = 0;
    CBaseExperienceControl* m_ownerControl = nullptr;
    // Media that could not be loaded still counts down, so its control moves on.
    bool m_failedCountdown = false;
};

}  // namespace Exp56
