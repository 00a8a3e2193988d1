#pragma once

// Text measured as the program measures it: in the program's own fonts, on the test's window.

#include "lumenkraft/core/LKBaseItem.h"
#include "lumenkraft/render/FileFontCollectionLoader.h"
#include "stall/ui/experiences/RichText/RichTextItem.h"
#include "support/BuildPaths.h"

#include <filesystem>
#include <string>
#include <vector>

namespace exp56_test {

// The fonts beside the program, installed for the test's lifetime as the stall's start-up does.
class ProgramFonts {
public:
    ProgramFonts()
        : m_loader(Files())
    {
        FileFontCollectionLoader::SetInstance(&m_loader);
    }
    ~ProgramFonts() { FileFontCollectionLoader::SetInstance(nullptr); }
    ProgramFonts(const ProgramFonts&) = delete;
    ProgramFonts& operator=(const ProgramFonts&) = delete;

private:
    static std::vector<std::string> Files()
    {
        std::vector<std::string> files;
        for (const auto& entry :
             std::filesystem::directory_iterator(testing_support::BuildFolder() + "/stall/LKResources/Fonts")) {
            files.push_back(entry.path().string());
        }
        return files;
    }

    FileFontCollectionLoader m_loader;
};

// The width a text item's text takes on one line, whether the package draws it as rich or as plain text;
// the item must be attached to the window.
inline float NaturalWidth(CLKBaseItem* text)
{
    if (auto* rich = dynamic_cast<RichText::CRichTextItem*>(text)) {
        return rich->MeasureWidth();
    }
    float width = 0;
    text->GetProperty("text-width", width);
    return width;
}

}  // namespace exp56_test
