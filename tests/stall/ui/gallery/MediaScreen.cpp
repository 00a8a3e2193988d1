// A Media item over a clip, with a button that hides and shows it. The clip is the file that the environment
// variable VALKO_GALLERY_CLIP names (a ".mp4" the test makes); its folder is loaded as a package so the
// video item finds it by name.
#include "gallery/GalleryScreen.h"
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "stall/ui/stall_common/MediaController.h"
#include "utilities/log_manager/Log_Manager.h"

#include <cstdlib>
#include <filesystem>

namespace {

void LogVideoEvent(CLKBaseItem* sender, const char* name)
{
    LOG_INFO("Gallery", "Served %s.%s data none toggled none", sender ? sender->GetId().c_str() : "?", name);
}

bool ShowClip(CLKBaseItem& screen)
{
    const char* clip = std::getenv("VALKO_GALLERY_CLIP");
    auto* media = dynamic_cast<Core::CLKItem*>(screen.FindItem("page.media"));
    auto* controller = media ? dynamic_cast<StallCommon::CMediaController*>(media->GetController()) : nullptr;
    CLKBaseItem* video = media ? media->FindItem("media.BackgroundVideo") : nullptr;
    CLKBaseItem* toggle = screen.FindItem("page.toggle");
    if (!clip || !controller || !video || !toggle) {
        return false;
    }
    const std::filesystem::path path(clip);
    auto* package = new CLKGenericPackage();
    package->SetRootFolder(path.parent_path().string());
    GetPackageManager().LoadPackage("GalleryMedia", package);
    GetPackageManager().PushPackage("GalleryMedia");
    CPlaylistMediaItem entry;
    entry.SetType("VIDEO");
    entry.SetRelativeFileName(path.filename().string());
    controller->SetMediaEntry(entry);
    video->SetProperty("video-src", CTString(path.filename().string()));

    for (const char* name : { "onStarted", "onFinished" }) {
        LKEventDelegate logged;
        logged.method = [name](CLKBaseItem* sender, const LKEventArgument&) { LogVideoEvent(sender, name); };
        video->SetEventHandler(name, logged);
    }
    LKEventDelegate flip;
    flip.method = [media](CLKBaseItem* sender, const LKEventArgument&) {
        media->SetVisible(!media->IsVisible());
        LOG_INFO("Gallery", "Served %s.onClicked media %s", sender ? sender->GetId().c_str() : "?",
                 media->IsVisible() ? "shown" : "hidden");
    };
    toggle->SetEventHandler("onClicked", flip);
    return true;
}

const bool kRegistered = gallery::RegisterGalleryScreen({ "MediaPlayback", {}, &ShowClip });

}  // namespace
