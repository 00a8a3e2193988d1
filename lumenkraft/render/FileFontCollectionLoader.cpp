#include "lumenkraft/render/FileFontCollectionLoader.h"

#include "lumenkraft/render/FontFileTables.h"
#include "utilities/log_manager/Log_Manager.h"

#include <fontconfig/fontconfig.h>
#include <pango/pangocairo.h>
#include <pango/pangofc-fontmap.h>

#include <strings.h>

#include <filesystem>
#include <system_error>

namespace {

constexpr const char* kCategory = "FileFontCollectionLoader";

FileFontCollectionLoader* g_instance = nullptr;

// Families the content names that Debian does not ship under those names.
constexpr const char* kFontAliases = R"(<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <alias binding="same"><family>Helvetica</family><prefer><family>Liberation Sans</family></prefer></alias>
  <alias binding="same"><family>VALKO Sans Round Semi</family><prefer><family>Comfortaa</family></prefer></alias>
</fontconfig>
)";

// Tahoma-compatible files that fontconfig does not list by itself.
constexpr const char* kBundledFontFiles[] = { "/usr/share/wine/fonts/tahoma.ttf",
                                              "/usr/share/wine/fonts/tahomabd.ttf" };

// A path as the content names it, or a case-insensitive match in the same folder (content is authored on
// case-insensitive systems); empty when there is neither.
std::string FindFontFile(const std::string& path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_regular_file(path, error))
        return path;
    const fs::path wanted(path);
    const std::string name = wanted.filename().string();
    const fs::path folder = wanted.has_parent_path() ? wanted.parent_path() : fs::path(".");
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        const std::string candidate = it->path().filename().string();
        if (candidate.size() == name.size() && strcasecmp(candidate.c_str(), name.c_str()) == 0)
            return it->path().string();
    }
    return {};
}

// Adds a font file of the program or its content. Fontconfig takes a file cut short as the family it names, whose
// text then draws nothing; such a file, like one that is not a font, is left out, so its text draws in the fallback.
void AddFontFile(FcConfig* config, const std::string& path)
{
    const char* fault = nullptr;
    if (CheckFontFileTables(path) == FontFileTables::PastEnd)
        fault = "its tables reach past its end";
    else if (!FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str())))
        fault = "it holds no font";
    if (fault)
        LOG_ERROR(kCategory, "Font file %s skipped: %s", path.c_str(), fault);
}

// A configuration of the system's fonts (or the one FONTCONFIG_FILE names), the aliases, the bundled files
// and the given files; null when a given file cannot be found. Files that cannot draw are skipped.
FcConfig* MakeFontConfig(const std::vector<std::string>& files)
{
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config)
        return nullptr;
    FcConfigParseAndLoadFromMemory(config, reinterpret_cast<const FcChar8*>(kFontAliases), FcFalse);
    for (const char* bundled : kBundledFontFiles)
        FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(bundled));
    for (const std::string& file : files) {
        const std::string found = FindFontFile(file);
        if (found.empty()) {
            FcConfigDestroy(config);
            return nullptr;
        }
        AddFontFile(config, found);
    }
    return config;
}

PangoFontMap* MakeFontMap(const std::vector<std::string>& files)
{
    FcConfig* config = MakeFontConfig(files);
    if (!config)
        return nullptr;
    PangoFontMap* fontMap = pango_cairo_font_map_new_for_font_type(CAIRO_FONT_TYPE_FT);
    if (!fontMap) {
        FcConfigDestroy(config);
        return nullptr;
    }
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(fontMap), config);
    FcConfigDestroy(config);
    return fontMap;
}

}  // namespace

FileFontCollectionLoader::FileFontCollectionLoader(std::vector<std::string> baseFontFiles)
    : m_baseFontFiles(std::move(baseFontFiles))
{
    Rebuild();
}

FileFontCollectionLoader::~FileFontCollectionLoader()
{
    DropFontCollection();
    if (g_instance == this)
        g_instance = nullptr;
}

void FileFontCollectionLoader::SetFontFiles(std::vector<std::string> fontFiles)
{
    m_fontFiles = std::move(fontFiles);
    Rebuild();
}

void FileFontCollectionLoader::Rebuild()
{
    ++m_collectionKey;
    m_combinedFiles = m_fontFiles;
    m_combinedFiles.insert(m_combinedFiles.end(), m_baseFontFiles.begin(), m_baseFontFiles.end());
}

void FileFontCollectionLoader::DropFontCollection()
{
    if (m_fontMap)
        g_object_unref(m_fontMap);
    m_fontMap = nullptr;
    m_fontMapFailed = false;
}

PangoFontMap* FileFontCollectionLoader::CreateFontCollection()
{
    if (m_fontMapKey != m_collectionKey) {
        DropFontCollection();
        m_fontMapKey = m_collectionKey;
        m_fontMap = MakeFontMap(m_combinedFiles);
        m_fontMapFailed = m_fontMap == nullptr;
    }
    if (m_fontMapFailed)
        return nullptr;
    return PANGO_FONT_MAP(g_object_ref(m_fontMap));
}

FileFontCollectionLoader* FileFontCollectionLoader::GetInstance() { return g_instance; }

void FileFontCollectionLoader::SetInstance(FileFontCollectionLoader* loader) { g_instance = loader; }

PangoFontMap* CreateSystemFontCollection()
{
    static PangoFontMap* fontMap = MakeFontMap({});
    return fontMap ? PANGO_FONT_MAP(g_object_ref(fontMap)) : nullptr;
}
