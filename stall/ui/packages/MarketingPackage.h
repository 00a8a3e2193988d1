#pragma once

#include "lumenkraft/package/LKPackage.h"

#include <string>
#include <vector>

// A campaign's media folder: its videos are probed and its atlases loaded at Load, its images read on first
// use. The lists hold paths relative to the root folder.
class CMarketingPackage : public CLKPackage {
public:
    void Load() override;
    void Unload() override;
    LKImageSlice GetImage(const CTString& name) override { return CLKPackage::GetImage(name, true); }

    void SetVideoList(const std::vector<std::string>& videos) { m_videos = videos; }
    void AddAtlas(const std::string& path) { m_atlases.push_back(path); }

private:
    void ProbeVideo(const std::string& path);
    void LoadAtlasAt(const std::string& path);

    std::vector<std::string> m_videos;
    std::vector<std::string> m_atlases;
};
