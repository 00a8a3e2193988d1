#pragma once

#include "utilities/TString.h"

#include <string>
#include <vector>

// A path held with "/" separators: "\" turned into "/" and runs of "/" collapsed, nothing else changed.
// Platform calls take ToString(); the "\" form is only for texts that leave the program in Windows form.
class CPath {
public:
    CPath() = default;
    CPath(const char* text);
    CPath(const std::string& text);

    // Inserts one "/" only when the left side is longer than one character, does not end in "/"
    // and the right side does not begin with "/". The result is not normalised again.
    CPath operator+(const CPath& right) const;

    const CTString& ToString() const { return m_text; }
    std::string ToWindowsString() const;
    CTString ToWindowsTString() const;

    CPath GetLeaf() const;
    CPath GetParent() const;
    int GetDepth() const;
    CPath GetSubPath(int first, int count) const;
    CPath MakeRelative(const CPath& base) const;

    // Every file below folder, recursively; pattern ("*.*" means all) filters only the top folder's entries.
    static void List(const CPath& folder, std::vector<CPath>& out, const CPath& pattern = CPath("*.*"));
    static void ListEntries(const CPath& folder, std::vector<CPath>& out, const CPath& pattern = CPath("*.*"));

private:
    // Stores text as it is: query results are cut from a text whose normal form is already settled.
    static CPath FromStoredText(std::string text);

    CTString m_text;
};

CTString NormalizePath(const std::string& text);
