/*
 * Shows one campaign asset in an item: media at the bottom, captions over it and an action button
 * on top. SetAsset only stores the record; ShowAsset then loads the media, builds the captions and
 * creates or updates the button, in that order, because the later steps scale by the size the
 * media reported. Pictures and failed media count down in OnSecondElapsed, while a video runs from
 * a decode session into a video item, and both ways end in "onAssetExpired". A pressed button sets
 * m_actionActive, which holds back ShowAsset until the matching action closes or the item is
 * detached.
 */
#include "stall/ui/experiences/5.6/Controllers/AssetController.h"

#include "data/report/shared/ExperienceStateStreams.h"
#include "lumenkraft/core/LKAnimation.h"
#include "lumenkraft/core/LKAnimationManager.h"
#include "lumenkraft/core/LKEasing.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "stall/core/reporting/ReportFacade.h"
#include "stall/ui/CubicBezierEasing.h"
#include "stall/ui/experiences/5.6/Controls/ItemHelpers.h"
#include "stall/ui/experiences/BaseExperienceControl.h"
#include "stall/ui/experiences/MediaExpiry.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"
#include "stall/ui/items/LKVideoItem.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecodeSession.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <algorithm>
#include <cctype>
#include <memory>

namespace Exp56 {

namespace {

constexpr const char* kCategory = "AssetController";

std::string Lower(std::string text)
{
    // std::tolower is undefined for negative values other than EOF, so each character is taken as
    // unsigned char; a path with bytes above 127 would break this otherwise.
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The path is lowered but the extension is not, so callers pass it in lower case. A match at
// position 0 is refused: ".png" has no name before it and fails, while "a.PNG" matches at 1 and
// passes.
bool HasExtensionAfterStart(const std::string& path, const char* extension)
{
    const size_t at = Lower(path).find(extension);
    return at != std::string::npos && at > 0;
}

const char* MediaTypeName(int32_t type)
{
    if (type == 0) {
        return "IMAGE";
    }
    return type == 1 ? "VIDEO" : "<INVALID>";
}

}  // namespace

// The recorded type and the path must agree. An asset of type 0 with an ".mp4" path is neither
// image nor video, so LoadMedia sends it to LoadFailed.
bool CAssetController::IsImageAsset(const CExperienceAsset& asset)
{
    return asset.mediaValue == 0 && HasExtensionAfterStart(asset.mediaPath, ".png");
}

bool CAssetController::IsVideoAsset(const CExperienceAsset& asset)
{
    return asset.mediaValue == 1 && HasExtensionAfterStart(asset.mediaPath, ".mp4");
}

CAssetController::~CAssetController()
{
    // Clears the session's frame callback, which would otherwise still point at this controller
    // after it is gone.
    StopVideoSession();
    // A layer taken off the item belongs to nobody else.
    if (m_buttonLayer && !m_buttonLayer->GetParent()) {
        delete m_buttonLayer;
    }
    RemoveAnimation(AnimationName("_ButtonEnter"));
    RemoveAnimation(AnimationName("_ButtonExit"));
}

// Opacity is a property backed by m_opacity, so setting it both stores the value and passes it on
// at once. LoadMedia, OnVideoFrame and BuildTextOverlay read the stored value again for the layers
// they create later, so a fade carries over to new content.
void CAssetController::RegisterProperties(CLKPropertyMap& properties)
{
    properties.Add("opacity", LKFunctionProperty<float>(
                                  "opacity", [this]() { return m_opacity; },
                                  [this](float opacity) {
                                      m_opacity = opacity;
                                      SetMediaOpacity();
                                  }));
}

void CAssetController::SetMediaOpacity()
{
    // DeleteMediaChildren clears both pointers before new media is put in, so at most one is set.
    // While a new video waits for its first frame, this still fades the media shown before it.
    if (m_videoItem) {
        m_videoItem->SetProperty<float>("opacity", m_opacity);
    } else if (m_imageLayer) {
        m_imageLayer->SetProperty<float>("opacity", m_opacity);
    }
    // The texts belong to the picture: a slot fading out takes its captions and prices with it.
    SetTextOpacity();
}

void CAssetController::SetTextOpacity()
{
    if (!m_textOverlay) {
        return;
    }
    // The value goes to each caption's own layer, the same place where BuildTextOverlay sets it,
    // and not to the overlay that holds them.
    for (int i = 0; i < m_textOverlay->GetChildCount(); ++i) {
        m_textOverlay->GetChildAt(i)->SetProperty<float>("opacity", m_opacity);
    }
}

void CAssetController::DeclareEvents(bool bind)
{
    if (!GetItem()) {
        return;
    }
    if (bind) {
        DeclareEvent("onAssetExpired");
    } else {
        static_cast<CLKBaseItem*>(GetItem())->RemoveEvent("onAssetExpired");
    }
}

void CAssetController::CreateChildren()
{
    CLKBaseItem* item = static_cast<CLKBaseItem*>(GetItem());
    // The check on m_mediaArea makes a second call harmless; a second area would leave the first
    // one in the item with nothing pointing to it.
    if (!item || m_mediaArea) {
        return;
    }
    m_mediaArea = NewItem("Item");
    if (!m_mediaArea) {
        return;
    }
    SetAnchorsOf(m_mediaArea, LKAnchors::Fill);
    m_mediaArea->SetVisible(true);
    item->AddChild("mediaArea", m_mediaArea);
}

// Attaching builds the content again even if it was shown before, since FitTexts can measure
// captions only from now on.
void CAssetController::OnAttached() { ShowAsset(); }

void CAssetController::OnDetached()
{
    RemoveAnimation(AnimationName("_ButtonEnter"));
    StopVideoSession();
    // With no mode and no failed countdown, OnSecondElapsed does nothing while the item is away.
    // Clearing m_actionActive matters too: left set, it would make ShowAsset return early on the
    // next attachment.
    m_mode = AssetMediaMode::None;
    m_failedCountdown = false;
    m_actionActive = 0;
}

// Nothing on screen changes here; the new record shows once ShowAsset or one of the reload methods
// runs.
void CAssetController::SetAsset(const CExperienceAsset& asset)
{
    m_asset = asset;
    LOG_TRACE(kCategory, "Setting item %s", m_asset.mediaPath.c_str());
}

// The item id keeps the animations of several slots apart: id "slot1" gives "slot1_ButtonEnter".
// The id must stay the same between creating and removing an animation, or the removal looks for
// another name.
std::string CAssetController::AnimationName(const char* suffix) const { return m_itemId + suffix; }

// Boxes and buttons are given in the media's own pixels, and this factor turns them into item
// units. For a picture 1920 wide in an item 960 wide it is 0.5, so a box at x 200 lands at 100.
// LoadMedia must have set the design size first.
float CAssetController::GetScaleX() const
{
    const CLKBaseItem* item = static_cast<const CLKBaseItem*>(GetItem());
    // Media of unknown size (a missing picture, a video without information) is drawn as designed.
    if (!item || m_designWidth <= 0 || m_designHeight <= 0) {
        return 1.0f;
    }
    return item->GetWidth() / m_designWidth;
}

float CAssetController::GetScaleY() const
{
    const CLKBaseItem* item = static_cast<const CLKBaseItem*>(GetItem());
    if (!item || m_designWidth <= 0 || m_designHeight <= 0) {
        return 1.0f;
    }
    return item->GetHeight() / m_designHeight;
}

void CAssetController::ShowAsset()
{
    if (m_actionActive) {
        return;
    }
    // This must come first: it sets the design size from which the captions and the button take
    // their scale.
    LoadMedia();
    BuildTextOverlay();
    const bool hasButtons = !m_asset.actionButtons.empty();
    if (m_buttonLayer && !hasButtons) {
        // The animation has a track on the button layer, so it goes before the layer is deleted.
        RemoveAnimation(AnimationName("_ButtonEnter"));
        DeleteItem(m_buttonLayer);
        m_buttonLayer = nullptr;
        m_buttonItem = nullptr;
    } else if (m_buttonLayer && hasButtons) {
        UpdateActionButton();
    } else if (!m_buttonLayer && hasButtons) {
        CreateActionButton();
        // CreateActionButton leaves the pointer null when an item could not be made; the media and
        // captions already shown stay as they are.
        if (!m_buttonLayer) {
            return;
        }
        UpdateActionButton();
        // The button is placed out of sight and transparent before its layer joins the item, so it
        // does not flash at its final place. PlayButtonEnter brings it in later.
        ResetActionButton();
        m_buttonLayer->SetVisible(true);
        if (CLKBaseItem* item = static_cast<CLKBaseItem*>(GetItem())) {
            item->AddChild("buttonLayer", m_buttonLayer);
        }
    }
}

void CAssetController::Relabel(const CExperienceAsset& asset)
{
    // Path and type together decide whether the media is the same. If either differs the whole
    // asset is replaced, but while an action is open it is only stored and nothing is redrawn.
    const bool sameMedia = asset.mediaPath == m_asset.mediaPath && asset.mediaValue == m_asset.mediaValue;
    if (!sameMedia || m_actionActive) {
        SetAsset(asset);
        if (!m_actionActive) {
            ShowAsset();
        }
        return;
    }
    // The picture plays on where it is; only what is written over it changes.
    m_asset.textBoxes = asset.textBoxes;
    m_asset.actionButtons = asset.actionButtons;
    BuildTextOverlay();
    UpdateActionButton();
}

// Starts the stored asset's media afresh, with a new countdown or a new decode session, even while
// an action is open. Captions are not rebuilt here.
void CAssetController::ReloadMedia(bool resetButton)
{
    if (IsVideoAsset(m_asset)) {
        m_mode = AssetMediaMode::Video;
    } else if (IsImageAsset(m_asset)) {
        m_mode = AssetMediaMode::Image;
    }
    LoadMedia();
    if (resetButton) {
        ResetActionButton();
    }
}

void CAssetController::ReloadMediaWithEntry(bool playEntry)
{
    // The button is not reset here because PlayButtonEnter does that itself before it starts.
    ReloadMedia(false);
    if (playEntry) {
        PlayButtonEnter();
    }
}

// Continues without loading anything. A picture needs no step of its own, since its remaining
// seconds are kept in the controller.
void CAssetController::Resume(bool playEntry)
{
    if (IsVideoAsset(m_asset)) {
        ResumeVideo();
    }
    if (playEntry) {
        PlayButtonEnter();
    }
}

void CAssetController::PauseVideo()
{
    if (!IsVideoAsset(m_asset)) {
        return;
    }
    // A video has two holders in turn: the session until its first frame, then the video item, to
    // which OnVideoFrame hands the session. Pausing must reach whichever has it now, and
    // ResumeVideo follows the same rule.
    if (m_videoSession) {
        m_videoSession->Pause();
    } else if (auto* video = dynamic_cast<StallCommon::CLKVideoItem*>(m_videoItem)) {
        video->Pause();
    }
}

void CAssetController::ResumeVideo()
{
    if (!IsVideoAsset(m_asset)) {
        return;
    }
    if (m_videoSession) {
        m_videoSession->Resume();
    } else if (auto* video = dynamic_cast<StallCommon::CLKVideoItem*>(m_videoItem)) {
        video->Play();
    }
}

// Ends only a session that has not yet been handed to a video item; after the handover
// m_videoSession is null and this returns at once.
void CAssetController::StopVideoSession()
{
    if (!m_videoSession) {
        return;
    }
    CVideoDecodeSession* session = m_videoSession;
    // The member is cleared and the callback removed before decoding stops, so a frame reported
    // during the stop finds no matching session in OnVideoFrame.
    m_videoSession = nullptr;
    session->ClearFrameCallback();
    if (g_pVideoDecoderManager) {
        g_pVideoDecoderManager->StopDecode(session);
    }
}

void CAssetController::DeleteMediaChildren()
{
    if (m_mediaArea) {
        m_mediaArea->DeleteAllChildren();
    }
    // Both pointed into the media area, whose children are now deleted, so they must not outlive
    // them.
    m_imageLayer = nullptr;
    m_videoItem = nullptr;
}

// The mode is None here, so m_failedCountdown alone lets OnSecondElapsed count. The slot stays
// empty for that time and then expires like a picture.
void CAssetController::LoadFailed(int32_t durationMs)
{
    // The slot may be reused: the media it showed before is not this asset's.
    DeleteMediaChildren();
    m_mode = AssetMediaMode::None;
    m_failedCountdown = true;
    m_remainingSeconds = ExperienceMedia::FailedMediaSeconds(durationMs);
}

// Replaces the media by one of three routes: a picture is built at once, a video starts decoding
// and appears with its first frame, and anything else goes to LoadFailed. The flags and the design
// size are reset first so that no route inherits them from the previous media.
void CAssetController::LoadMedia()
{
    StopVideoSession();
    m_failedCountdown = false;
    // The size is this media's own: media that cannot show has none, whatever the slot showed before.
    m_designWidth = 0;
    m_designHeight = 0;
    const std::string& path = m_asset.mediaPath;
    if (IsImageAsset(m_asset)) {
        m_mode = AssetMediaMode::Image;
        LKImageSlice image = GetPackageManager().GetImage(path.c_str());
        m_designWidth = image.width;
        m_designHeight = image.height;
        DeleteMediaChildren();
        CLKBaseItem* layer = NewItem("Layer");
        CLKBaseItem* picture = NewItem("Image");
        // Either all parts exist and are joined, or both new items are deleted; deleting a null
        // pointer does nothing. The countdown below starts in both cases, so the slot moves on
        // even without a picture.
        if (layer && picture && m_mediaArea) {
            SetAnchorsOf(layer, LKAnchors::Fill);
            layer->SetProperty<float>("opacity", m_opacity);
            layer->SetVisible(true);
            SetAnchorsOf(picture, LKAnchors::Fill);
            picture->SetProperty("image-src", CTString(path));
            picture->SetProperty("preserve-aspect-ratio", m_asset.keepAspectRatio);
            picture->SetVisible(true);
            layer->AddChild("BackgroundImage", picture);
            m_mediaArea->AddChild("imageLayer", layer);
            m_mediaArea->LayoutTree();
            m_imageLayer = layer;
        } else {
            delete picture;
            delete layer;
        }
        m_remainingSeconds = ExperienceMedia::DisplaySeconds(m_asset.assetValue);
        return;
    }
    if (IsVideoAsset(m_asset)) {
        m_mode = AssetMediaMode::Video;
        LKPoint size;
        int64_t duration = 0;
        // The size is read before decoding starts, so ShowAsset can scale captions and button
        // while the first frame is still to come.
        GetPackageManager().GetVideoInfo(path.c_str(), size, duration);
        m_designWidth = size.x;
        m_designHeight = size.y;
        // The old media stays on screen while the video is prepared. It is removed by OnVideoFrame
        // once there is a frame to replace it, or by LoadFailed.
        std::unique_ptr<CStream> stream(GetPackageManager().OpenFile(path.c_str()));
        if (!stream) {
            LOG_TRACE(kCategory, "Failed to load video stream for: %s", path.c_str());
            LoadFailed(m_asset.assetValue);
            return;
        }
        CVideoDecodeSession* session =
            g_pVideoDecoderManager
                ? g_pVideoDecoderManager->StartDecode(std::move(stream), path, -1, -1, false, 0.0f, 5)
                : nullptr;
        if (!session) {
            LOG_TRACE(kCategory, "Failed to start video playback for: %s", path.c_str());
            LoadFailed(m_asset.assetValue);
            return;
        }
        session->SetPreRoll(1);
        session->SetFrameCallback(this, &CAssetController::OnVideoFrame);
        m_videoSession = session;
        return;
    }
    // An empty path is reported apart and never reaches FirstFailure, which needs a path to tell
    // one failure from another.
    if (path.empty()) {
        LOG_DEBUG(kCategory, "Asset has empty media path");
        LoadFailed(m_asset.assetValue);
        return;
    }
    // FirstFailure decides only whether the error is logged; the countdown starts either way.
    if (ExperienceMedia::FirstFailure(path)) {
        LOG_ERROR(kCategory, "%s is set as a %s in the campaign. Skipping this media item.", path.c_str(),
                  MediaTypeName(m_asset.mediaValue));
    }
    LoadFailed(m_asset.assetValue);
}

void CAssetController::OnVideoFrame(CVideoDecodeSession& session)
{
    // A session that was replaced or stopped may still report a frame. Only the one currently held
    // may change the screen.
    if (&session != m_videoSession) {
        return;
    }
    // No queued frame means either that decoding has yet to deliver one, and we wait, or that it
    // has already ended, and the media has failed.
    if (session.GetQueuedFrames() == 0) {
        // A file the decoder cannot read ends before its first frame: failed media, it gives way after its
        // duration like any other.
        if (session.IsFinished()) {
            StopVideoSession();
            LoadFailed(m_asset.assetValue);
        }
        return;
    }
    if (!m_mediaArea) {
        return;
    }
    DeleteMediaChildren();
    CLKBaseItem* item = NewItem("Video");
    auto* video = dynamic_cast<StallCommon::CLKVideoItem*>(item);
    // The item may be missing or of another type. The session is still held here, so a later
    // callback can try again and StopVideoSession can still end it.
    if (!video) {
        delete item;
        return;
    }
    SetAnchorsOf(video, LKAnchors::Fill);
    video->SetProperty<float>("opacity", m_opacity);
    video->SetEventHandler("onFinished", this, &CAssetController::OnVideoFinished);
    // The handover: from here the video item plays the session, and StopVideoSession, PauseVideo
    // and ResumeVideo no longer reach it through this pointer.
    m_videoSession = nullptr;
    video->SetStream(&session);
    m_mediaArea->AddChild("BackgroundVideo", video);
    m_mediaArea->LayoutTree();
    video->SetVisible(true);
    m_videoItem = video;
}

void CAssetController::OnVideoFinished(CLKBaseItem*, const LKEventArgument&)
{
    LOG_TRACE(kCategory, "OnVideoFinished");
    InvokeEvent("onAssetExpired", nullptr, nullptr);
    m_mode = AssetMediaMode::None;
}

void CAssetController::Expire() { InvokeEvent("onAssetExpired", nullptr, nullptr); }

// Called once for each second. With 3 seconds left the calls leave 2, 1 and 0, and the third one
// expires the asset; a start value of 0 expires on the first call. A playing video returns early,
// as its end comes from OnVideoFinished.
void CAssetController::OnSecondElapsed()
{
    if (m_mode != AssetMediaMode::Image && !m_failedCountdown) {
        return;
    }
    m_remainingSeconds -= 1;
    if (m_remainingSeconds <= 0) {
        // The state is cleared before the event is raised, so a handler that loads new media
        // directly keeps the mode and countdown it sets.
        m_mode = AssetMediaMode::None;
        m_failedCountdown = false;
        Expire();
    }
}

// The overlay is thrown away and built anew each time, so it always matches the current boxes and
// scale. With no boxes or no item, the old one is removed and none takes its place.
void CAssetController::BuildTextOverlay()
{
    if (m_textOverlay) {
        DeleteItem(m_textOverlay);
        m_textOverlay = nullptr;
    }
    CLKBaseItem* item = static_cast<CLKBaseItem*>(GetItem());
    if (m_asset.textBoxes.empty() || !item) {
        return;
    }
    CLKBaseItem* overlay = NewItem("Item");
    if (!overlay) {
        return;
    }
    overlay->SetFrame(LKRect(0, 0, item->GetWidth(), item->GetHeight()));
    overlay->SetVisible(false);
    const float sx = GetScaleX();
    const float sy = GetScaleY();
    for (const CAssetTextBox& box : m_asset.textBoxes) {
        CLKBaseItem* text = NewItem("Text");
        CLKBaseItem* layer = NewItem("Layer");
        // If either part is missing, only this caption is skipped and the rest are still built.
        if (!text || !layer) {
            delete text;
            delete layer;
            continue;
        }
        SetAnchorsOf(text, LKAnchors::HorizontalCenter | LKAnchors::VerticalCenter);
        text->SetSize(LKPoint(box.GetWidth() * sx, box.GetHeight() * sy));
        text->SetProperty("text", CTString(box.GetText()));
        // Text has a single scale, so the mean of both axes is used: 0.5 and 0.7 give 0.6.
        text->SetProperty<float>("size-scale", (sx + sy) / 2);
        text->SetVisible(true);
        SetAnchorsOf(layer, LKAnchors::None);
        // The layer is 5 units larger than the text on every side. At scale 0.5 a box at 100, 40
        // sized 300 by 60 gives a text of 150 by 30 in a layer at 45, 15 sized 160 by 40; the
        // centre anchors keep the text where the box was drawn.
        layer->SetFrame(
            LKRect(box.GetX() * sx - 5, box.GetY() * sy - 5, box.GetWidth() * sx + 10, box.GetHeight() * sy + 10));
        layer->SetProperty<float>("opacity", m_opacity);
        layer->SetVisible(true);
        layer->AddChild("text", text);
        overlay->AddChild("", layer);
    }
    overlay->SetVisible(true);
    // Under the action button, as when the asset was first shown.
    const int mediaAt = m_mediaArea ? item->IndexOf(m_mediaArea) : -1;
    // With the media area at index 0 the overlay goes in at 1 and moves an existing button layer
    // to 2. Without a media area, -1 + 1 puts it at the bottom.
    item->InsertChild("textOverlay", overlay, mediaAt + 1);
    m_textOverlay = overlay;
    FitTexts();
}

bool CAssetController::IsAttachedToWindow() const
{
    const CLKBaseItem* item = static_cast<const CLKBaseItem*>(GetItem());
    return item && item->IsAttached();
}

// Relies on BuildTextOverlay making the text the first child of each layer; a layer without a rich
// text there is passed over.
void CAssetController::FitTexts()
{
    // Measuring needs the window; an overlay built before the item is on screen is built again when it arrives.
    if (!m_textOverlay || !IsAttachedToWindow()) {
        return;
    }
    for (int i = 0; i < m_textOverlay->GetChildCount(); ++i) {
        CLKBaseItem* layer = m_textOverlay->GetChildAt(i);
        auto* text =
            layer->GetChildCount() > 0 ? dynamic_cast<RichText::CRichTextItem*>(layer->GetChildAt(0)) : nullptr;
        if (!text) {
            continue;
        }
        // A caption longer in one language than the box was drawn for is set smaller, whole inside its box. Glyphs
        // do not shrink in exact proportion, so it is measured again.
        const float room = text->GetWidth();
        float scale = 1.0f;
        text->GetProperty("size-scale", scale);
        // With room for 200 and a measured 250, a scale of 1 becomes 0.8 * 0.98 = 0.784, and the 2
        // percent margin absorbs uneven glyph widths. Four attempts bound the work. A room of zero
        // or less ends the loop, since it would drive the scale to zero or below.
        for (int attempt = 0; attempt < 4; ++attempt) {
            const float width = text->MeasureWidth();
            if (!(width > room) || room <= 0) {
                break;
            }
            scale *= room / width * 0.98f;
            text->SetProperty<float>("size-scale", scale);
        }
    }
}

// Needs at least one action button, so callers check the list first. The result is in item units
// and changes with the media's design size.
LKRect CAssetController::ButtonRect() const
{
    const CAssetActionButton& button = m_asset.actionButtons.front();
    const float sx = GetScaleX();
    const float sy = GetScaleY();
    return LKRect(button.x * sx, button.y * sy, button.width * sx, button.height * sy);
}

// Builds the layer and its button but does not add them to the item; ShowAsset does that after
// placing them. Until then the destructor is what would delete the layer.
void CAssetController::CreateActionButton()
{
    if (m_buttonLayer) {
        DeleteItem(m_buttonLayer);
        m_buttonLayer = nullptr;
        m_buttonItem = nullptr;
    }
    CLKBaseItem* layer = NewItem("Layer");
    CLKBaseItem* button = NewItem("Button");
    if (!layer || !button) {
        LOG_WARNING(kCategory, "Could not create lumenkraft item.");
        delete button;
        delete layer;
        return;
    }
    // The pressed and disabled pictures sit 5 units higher than the idle one: an idle top of 12
    // gives 7. The 0 stands if the property yields nothing.
    float top = 0;
    button->GetProperty("image-top", top);
    button->SetProperty("image-idle", CTString("ActionButton.png"));
    button->SetProperty<float>("image-pressed-top", top - 5);
    button->SetProperty("text-pressed-padding-top", 5);
    button->SetProperty("image-pressed", CTString("ActionButton_Pressed.png"));
    button->SetProperty<float>("image-disabled-top", top - 5);
    button->SetProperty("text-pressed-disabled-top", 5);
    button->SetProperty("image-disabled", CTString("ActionButton_Pressed.png"));
    button->SetProperty("observation-screen-name", CTString("ActionButton"));
    button->SetProperty("control-id", CTString(m_ownerControl ? m_ownerControl->GetName() : std::string()));
    button->SetProperty("disabled", false);
    const LKRect rect = ButtonRect();
    // The button stays at 0, 0 inside its layer. The layer alone carries position and opacity, so
    // the animations need to move only one item.
    button->SetFrame(LKRect(0, 0, rect.width, rect.height));
    button->SetVisible(true);
    button->SetEventHandler("onClicked", this, &CAssetController::OnActionButtonClicked);
    SetAnchorsOf(layer, LKAnchors::None);
    layer->SetVisible(false);
    layer->SetFrame(rect);
    m_buttonLayer = layer;
    m_buttonItem = button;
    ReportAction();
    layer->AddChild("button", button);
}

// Renews text, text scale and size but not the position, which belongs to ResetActionButton and
// the animations.
void CAssetController::UpdateActionButton()
{
    if (!m_buttonLayer || !m_buttonItem || m_asset.actionButtons.empty()) {
        return;
    }
    const CAssetActionButton& button = m_asset.actionButtons.front();
    const float scale = (GetScaleX() + GetScaleY()) / 2;
    m_buttonItem->SetProperty("text", CTString(button.text));
    m_buttonItem->SetProperty<float>("idle-text-scale", scale);
    m_buttonItem->SetProperty<float>("pressed-text-scale", scale);
    m_buttonItem->SetProperty<float>("disabled-text-scale", scale);
    const LKRect rect = ButtonRect();
    m_buttonItem->SetSize(LKPoint(rect.width, rect.height));
    m_buttonLayer->SetSize(LKPoint(rect.width, rect.height));
    ReportAction();
}

// Runs on creation and on every update, so the existence check keeps one stream for each action
// id. The button list must not be empty.
void CAssetController::ReportAction()
{
    const std::string& actionId = m_asset.actionButtons.front().actionId;
    if (!StateStreamExists("Action", actionId)) {
        AddStateStream(std::make_unique<CActionStateStream>(actionId));
    }
}

void CAssetController::ResetActionButton()
{
    // A running animation would keep writing y and opacity over the values set below, so both are
    // removed first.
    RemoveAnimation(AnimationName("_ButtonEnter"));
    RemoveAnimation(AnimationName("_ButtonExit"));
    if (!m_buttonLayer || m_asset.actionButtons.empty()) {
        return;
    }
    const LKRect rect = ButtonRect();
    // Parks the layer 1000 units above its place: a button at y 800 waits at -200.
    m_buttonLayer->SetPosition(LKPoint(rect.x, rect.y - 1000));
    m_buttonLayer->SetProperty<float>("opacity", 0.0f);
    m_buttonLayer->SetProperty<float>("rotation-y", 0.0f);
}

// Drops the button in with a bounce. For a final y of 800 it goes from -200 to 835, 785, 810 and
// then 800, and it is fully opaque by the first of these points.
void CAssetController::PlayButtonEnter()
{
    if (!m_buttonLayer || m_asset.actionButtons.empty()) {
        return;
    }
    ResetActionButton();
    m_buttonLayer->SetVisible(true);
    const float y = ButtonRect().y;
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(AnimationName("_ButtonEnter").c_str(), 1.0f);
    if (!animation) {
        return;
    }
    animation->AddTrack("y", m_buttonLayer, "y", false);
    animation->AddTrack("opacity", m_buttonLayer, "opacity", false);
    animation->AddFloatKeyframe("y", 60.0f, y + 35, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 75.0f, y - 15, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 90.0f, y + 10, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("y", 100.0f, y, &EaseBezierOutCubic);
    animation->AddFloatKeyframe("opacity", 60.0f, 1.0f, &EaseBezierOutCubic);
}

// The button fades where it stands, after a wait of 30 out of 100. It stays in the item,
// transparent, until PlayButtonEnter places it again.
void CAssetController::PlayButtonExit()
{
    if (!m_buttonLayer) {
        return;
    }
    RemoveAnimation(AnimationName("_ButtonEnter"));
    RemoveAnimation(AnimationName("_ButtonExit"));
    m_buttonLayer->SetVisible(true);
    CLKAnimation* animation = CLKAnimationManager::Get().CreateAnimation(AnimationName("_ButtonExit").c_str(), 0.75f);
    if (!animation) {
        return;
    }
    animation->AddTrack("opacity", m_buttonLayer, "opacity", false);
    animation->AddWait("opacity", 30.0f);
    animation->AddFloatKeyframe("opacity", 100.0f, 0.0f, &EaseLinear);
}

void CAssetController::OnActionButtonClicked(CLKBaseItem*, const LKEventArgument&)
{
    if (m_actionActive || m_asset.actionButtons.empty()) {
        return;
    }
    // Set before the owner is told, so a second click during the fade is ignored and the owner
    // opens one action only.
    m_actionActive = 1;
    PlayButtonExit();
    if (m_ownerControl) {
        const CLKBaseItem* item = static_cast<const CLKBaseItem*>(GetItem());
        m_ownerControl->OnActionPressed(m_asset.actionButtons.front().actionId, m_asset,
                                        item ? item->GetFrame() : LKRect());
    }
}

// Undoes OnActionButtonClicked: it releases the lock and brings the button back. Events for other
// actions, or when no action is open, are ignored.
void CAssetController::OnActionClosed(const std::string& eventName, const std::string& actionId)
{
    // Only the first button is drawn, so only its action re-enables it, however many the asset has.
    if (eventName != "ActionClosed" || m_actionActive != 1 || m_asset.actionButtons.empty() ||
        m_asset.actionButtons.front().actionId != actionId) {
        return;
    }
    m_actionActive = 0;
    PlayButtonEnter();
}

// The layer is taken out of the item but not deleted; the destructor deletes a layer left without
// a parent.
void CAssetController::RemoveButtonLayer() { DetachItem(m_buttonLayer); }

}  // namespace Exp56
