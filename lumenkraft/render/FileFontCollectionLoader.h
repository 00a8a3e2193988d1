#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef struct _PangoFontMap PangoFontMap;

// The program's own font files as one font collection: the base files of the fonts folder plus the files
// the active campaign adds. Every change of the list gives a new collection key; canvases made afterwards
// get the new collection, earlier ones keep theirs.
class FileFontCollectionLoader {
public:
    explicit FileFontCollectionLoader(std::vector<std::string> baseFontFiles);
    ~FileFontCollectionLoader();
    FileFontCollectionLoader(const FileFontCollectionLoader&) = delete;
    FileFontCollectionLoader& operator=(const FileFontCollectionLoader&) = delete;

    void SetFontFiles(std::vector<std::string> fontFiles);

    uint32_t GetCollectionKey() const { return m_collectionKey; }
    // The added files first, then the base files.
    const std::vector<std::string>& GetCombinedFiles() const { return m_combinedFiles; }

    // The font set of the current key with one added reference, made on first use; null when a file of the
    // list cannot be opened, so the caller falls back to the system fonts.
    PangoFontMap* CreateFontCollection();

    // The program's one loader (none until the UI makes it); not owned.
    static FileFontCollectionLoader* GetInstance();
    static void SetInstance(FileFontCollectionLoader* loader);

private:
    void Rebuild();
    void DropFontCollection();

    uint32_t m_collectionKey = 0;
    std::vector<std::string> m_fontFiles;
    std::vector<std::string> m_baseFontFiles;
    std::vector<std::string> m_combinedFiles;
    PangoFontMap* m_fontMap = nullptr;
    uint32_t m_fontMapKey = 0;
    bool m_fontMapFailed = false;
};

// The font set of the system fonts with the program's aliases and bundled families, shared by every canvas
// without a collection; the caller gets one added reference.
PangoFontMap* CreateSystemFontCollection();
