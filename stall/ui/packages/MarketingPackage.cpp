#include "stall/ui/packages/MarketingPackage.h"

#include "utilities/FileSystem.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const char* const kCategory = "Pkg Mgr";

}  // namespace

void CMarketingPackage::Load()
{
    for (const std::string& video : m_videos) {
        ProbeVideo(video);
    }
    // Each atlas replaces the frames of the one before: the last one listed is the one that counts.
    for (const std::string& atlas : m_atlases) {
        LoadAtlasAt(atlas);
    }
}

void CMarketingPackage::ProbeVideo(const std::string& path)
{
    // The list comes with downloaded content: it may not name a file outside the campaign's folder.
    if (!JoinInsideFolder(GetRootFolder(), path)) {
        LOG_WARNING(kCategory, "Skipped video (%s): not inside the package folder", path.c_str());
        return;
    }
    std::unique_ptr<CFileStream> file = OpenFile(path);
    if (!file) {
        return;
    }
    float width = 0;
    float height = 0;
    int64_t duration = 0;
    // A file that is no video is still listed, with size and duration 0.
    CVideoDecoderManager::Probe(*file, width, height, duration);
    AddVideoInfo(path, width, height, duration);
    file->Close();
}

void CMarketingPackage::LoadAtlasAt(const std::string& path)
{
    std::string relative = path;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    const std::optional<std::string> file = JoinInsideFolder(GetRootFolder(), relative);
    if (!file) {
        LOG_WARNING(kCategory, "Skipped texture atlas (%s): not inside the package folder", path.c_str());
        return;
    }
    const size_t slash = relative.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(GetRootFolder()) : GetRootFolder() + "/" + relative.substr(0, slash);
    LoadAtlas(folder, *file);
}

void CMarketingPackage::Unload()
{
    m_videos.clear();
    CLKPackage::Unload();
}
