#include "stall/ui/packages/MarketingPackage.h"

#include "utilities/FileSystem.h"
#include "utilities/Stream.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/video_playback/VideoDecoderManager.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace {

const char* const kPackageCategory = "Pkg Mgr";

std::string WithSlashes(std::string text)
{
    std::replace(text.begin(), text.end(), '\\', '/');
    return text;
}

// The file a campaign path names inside root, found as the package finds its files (the leaf without regard
// to case), or nullopt when it leads out of root. The leaf matched without case is checked again: it may be a
// link of its own.
std::optional<std::string> CampaignFile(const std::string& root, const std::string& relativePath)
{
    if (root.empty()) {
        return std::nullopt;
    }
    const std::optional<std::string> joined = JoinInsideFolder(root, relativePath);
    if (!joined) {
        return std::nullopt;
    }
    const std::string resolved = ResolveFileNameNoCase(*joined);
    if (resolved == *joined) {
        return joined;
    }
    return JoinInsideFolder(root, resolved.substr(root.size() + 1));
}

}  // namespace

std::string CMarketingPackage::JoinToRoot(const std::string& relativePath, const char* what)
{
    const std::optional<std::string> file = CampaignFile(GetRootFolder(), relativePath);
    if (!file) {
        LOG_ERROR(kPackageCategory, "Skipped %s (%s): not inside the package folder", what, relativePath.c_str());
        return {};
    }
    return *file;
}

bool CMarketingPackage::FirstFailure(const std::string& name)
{
    CMutexLock lock(m_failedLock);
    return m_failedImages.insert(name).second;
}

bool CMarketingPackage::AddScript(const std::string& relativePath)
{
    const std::string file = JoinToRoot(relativePath, "script");
    if (file.empty()) {
        return false;
    }
    if (!PathExists(file)) {
        LOG_WARNING(kPackageCategory, "Skipped script (%s): no such file", relativePath.c_str());
        return false;
    }
    const size_t slash = file.rfind('/');
    const std::string fileName = file.substr(slash + 1);
    const CTString typeName = fileName.substr(0, fileName.rfind('.'));
    const std::shared_ptr<LKScriptType> before = GetScriptType(typeName);
    // A script that does not parse is logged by the registration and registers nothing.
    LoadScriptPath(file);
    const std::shared_ptr<LKScriptType> after = GetScriptType(typeName);
    return after && after != before;
}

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

void CMarketingPackage::ProbeVideo(const std::string& relativePath)
{
    // Joined again: the folder may have changed since the list was set.
    const std::string path = JoinToRoot(relativePath, "video");
    CFileStream file;
    if (path.empty() || !file.Open(path, CFileStream::kRead)) {
        return;
    }
    float width = 0;
    float height = 0;
    int64_t duration = 0;
    // A file that is no video is still listed, with size and duration 0.
    CVideoDecoderManager::Probe(file, width, height, duration);
    AddVideoInfo(relativePath, width, height, duration);
    file.Close();
}

void CMarketingPackage::LoadAtlasAt(const std::string& relativePath)
{
    const std::string file = JoinToRoot(relativePath, "texture atlas");
    if (file.empty()) {
        return;
    }
    if (!PathExists(file)) {
        LOG_WARNING(kPackageCategory, "Skipped texture atlas (%s): no such file", relativePath.c_str());
        return;
    }
    const std::string relative = WithSlashes(relativePath);
    const size_t slash = relative.rfind('/');
    const std::string folder =
        slash == std::string::npos ? std::string(GetRootFolder()) : GetRootFolder() + "/" + relative.substr(0, slash);
    LoadAtlas(folder, file);
}

std::string CMarketingPackage::ResolveContentPath(const std::string& path) const
{
    const std::string& root = GetRootFolder();
    if (root.empty() || path.size() <= root.size() || path.compare(0, root.size(), root) != 0 ||
        path[root.size()] != '/') {
        return {};
    }
    const std::optional<std::string> file = CampaignFile(root, path.substr(root.size() + 1));
    return file ? *file : std::string();
}

LKImageSlice CMarketingPackage::GetImage(const CTString& name)
{
    // Loaded images and atlas frames first: a lookup of those reads no file.
    LKImageSlice slice = CLKPackage::GetImage(name, false);
    if (slice.image || name.empty()) {
        return slice;
    }
    {
        CMutexLock lock(m_failedLock);
        if (m_failedImages.count(name) != 0) {
            return {};
        }
    }
    std::string relative = name;
    relative.erase(0, relative.find_first_not_of("/\\"));
    if (!CampaignFile(GetRootFolder(), relative)) {
        if (FirstFailure(name)) {
            LOG_ERROR(kPackageCategory, "Skipped image (%s): not inside the package folder", name.c_str());
        }
        return {};
    }
    slice = CLKPackage::GetImage(name, true);
    // Not looked for again. A missing file stays unlogged: the stack asks this package first for the images
    // of the packages below it. One that does not decode was logged by the reading.
    if (!slice.image) {
        FirstFailure(name);
    }
    return slice;
}

void CMarketingPackage::Unload()
{
    m_videos.clear();
    {
        CMutexLock lock(m_failedLock);
        m_failedImages.clear();
    }
    CLKPackage::Unload();
}
