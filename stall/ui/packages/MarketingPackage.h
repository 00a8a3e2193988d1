#pragma once

#include "lumenkraft/package/LKPackage.h"
#include "utilities/Mutex.h"

#include <set>
#include <string>
#include <vector>

// A campaign's media folder: its videos are probed and its atlases loaded at Load, its scripts parsed as they
// are added, its images read on first use. Every path comes with downloaded content and is relative to the
// root folder ("/" separators): one that leads out of it ("..", absolute, through a link) is refused with an
// error naming it, once: the lists at Load, a script when added, an image at its first lookup.
class CMarketingPackage : public CLKPackage {
public:
    void Load() override;
    void Unload() override;
    // An image that cannot be read is not read again: a refused one is logged once, not at every lookup.
    LKImageSlice GetImage(const CTString& name) override;

    void SetVideoList(const std::vector<std::string>& videos) { m_videos = videos; }
    void AddAtlas(const std::string& relativePath) { m_atlases.push_back(relativePath); }
    // Parses the script at once (set the root folder first) and registers the item type named by its file
    // name without folder and extension. False when refused, missing or broken (logged); the package stays
    // usable.
    bool AddScript(const std::string& relativePath);

protected:
    // Every file the package reads (images on first use, atlas textures, files the stack opens) stays inside
    // the root folder, links resolved.
    std::string ResolveContentPath(const std::string& path) const override;

private:
    // The file of a campaign path, or empty (then logged) when it leads out of the root folder.
    std::string JoinToRoot(const std::string& relativePath, const char* what);
    // True the first time a name fails: later lookups of it stay quiet and are not read again.
    bool FirstFailure(const std::string& name);
    void ProbeVideo(const std::string& relativePath);
    void LoadAtlasAt(const std::string& relativePath);

    std::vector<std::string> m_videos;
    std::vector<std::string> m_atlases;
    // Images are looked up from the UI thread and the loader thread.
    CMutex m_failedLock;
    std::set<std::string> m_failedImages;
};
