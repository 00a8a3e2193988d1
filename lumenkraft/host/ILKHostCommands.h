#pragma once

#include "lumenkraft/core/LKRect.h"
#include "lumenkraft/render/ILKCanvas.h"
#include "utilities/TString.h"

#include <functional>
#include <vector>

// The records items hand to the host with its commands ("GETTEXTEXTENT", "SHOWCARET", ...). They belong to
// the sender; the host only writes the answer fields.

struct LKFontMetrics {
    LKFont font;
    // Answers, in 96-dpi units.
    float lineHeight = 0;
    float descent = 0;
    float overhang = 0;
    float internalLeading = 0;
};

struct LKTextExtent {
    LKFont font;
    // Its font is not read; the host fills its four answers.
    LKFontMetrics metrics;
    const char* text = nullptr;
    int length = 0;
    // Answers.
    float width = 0;
    float height = 0;
};

struct LKClipboard {
    enum Type { None = 0, Text = 1 };

    int type = None;
    CTString text;
};

struct LKCaret {
    // The sender's coordinates.
    LKPoint position;
    int width = 0;
    int height = 0;
};

struct LKMenuEntry {
    enum Kind { Separator = 0, Command = 1 };

    int kind = Command;
    CTString label;
    // Not shown by the host.
    CTString shortcut;
    bool enabled = false;
    bool checked = false;
    // Called with the entry's index when the user picks it.
    std::function<void(int index)> action;
};

struct LKMenu {
    // The sender's coordinates.
    LKPoint position;
    std::vector<LKMenuEntry> entries;
};

// Measuring text as the host window does it: a window, or a headless stand-in for tests and tools.
class ILKHostCommands {
public:
    virtual ~ILKHostCommands() = default;
    virtual void GetFontMetrics(LKFontMetrics& request) = 0;
    virtual void GetTextExtent(LKTextExtent& request) = 0;
};
