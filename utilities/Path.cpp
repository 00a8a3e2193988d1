/*
 * Builds, splits and lists paths held as text with "/" separators. The public constructors
 * normalise their input, while pieces cut from a stored path go through FromStoredText unchanged.
 * Splitting works by counting or finding "/" in m_text. Listing descends recursively and appends
 * files, not folders, to the caller's vector.
 */
#include "utilities/Path.h"

#include "utilities/FileSystem.h"

#include <fnmatch.h>

#include <set>
#include <utility>

namespace {

// The position just after the n-th "/"; a missing "/" wraps the search back to position 0.
size_t PositionAfterSeparators(const std::string& text, int n)
{
    size_t start = 0;
    for (int i = 0; i < n; ++i)
        start = text.find('/', start) + 1;
    return start;
}

// Lists the files below folder + pattern. trail holds the folders being listed, from the top down: a link
// back to one of them is not entered again.
void ListFiles(const CPath& folder, const CPath& pattern, std::vector<CPath>& out, std::set<FolderId>& trail)
{
    // Split the search the way a find-first call does: the last component is the wildcard.
    const CTString search = (folder + pattern).ToString();
    const size_t last = search.rfind('/');
    const std::string directory = last == std::string::npos ? "." : search.substr(0, last + 1);
    std::string wildcard = last == std::string::npos ? std::string(search) : search.substr(last + 1);
    // As a pattern "*.*" would miss names without a dot, such as "Makefile"; here it stands for
    // every name.
    if (wildcard == "*.*")
        wildcard = "*";

    FolderId id;
    // A failed insert means this folder is already being listed further up, so a link loop ends
    // here.
    if (!GetFolderId(directory, id) || !trail.insert(id).second)
        return;
    ForEachEntry(directory, Links::Follow, [&](const DirectoryEntry& entry) {
        // The wildcard filters folders as well as files, ignoring case; a folder that matches is
        // then listed with "*.*".
        if (fnmatch(wildcard.c_str(), entry.name, FNM_CASEFOLD) != 0)
            return true;
        if (entry.kind == EntryKind::Folder)
            ListFiles(folder + CPath(entry.name) + CPath("/"), CPath("*.*"), out, trail);
        else
            out.push_back(folder + CPath(entry.name));
        return true;
    });
    // Only folders still being listed stay in trail, so one reached by two separate links is
    // listed both times.
    trail.erase(id);
}

}  // namespace

CTString NormalizePath(const std::string& text)
{
    CTString normal;
    normal.reserve(text.size());
    for (char c : text) {
        if (c == '\\')
            c = '/';
        // Backslashes are already converted here, so mixed runs collapse too: "a\/b" becomes
        // "a/b".
        if (c == '/' && !normal.empty() && normal.back() == '/')
            continue;
        normal += c;
    }
    return normal;
}

CPath CPath::FromStoredText(std::string text)
{
    CPath path;
    path.m_text = CTString(std::move(text));
    return path;
}

CPath::CPath(const char* text)
    : m_text(NormalizePath(text ? text : ""))
{}

CPath::CPath(const std::string& text)
    : m_text(NormalizePath(text))
{}

CPath CPath::operator+(const CPath& right) const
{
    CPath joined;
    joined.m_text.reserve(m_text.size() + 1 + right.m_text.size());
    joined.m_text = m_text;
    // "ab" + "c" gives "ab/c", and an empty right side still gets the separator: "ab" + "" gives
    // "ab/".
    if (m_text.size() > 1 && m_text.back() != '/' && (right.m_text.empty() || right.m_text.front() != '/'))
        joined.m_text += '/';
    joined.m_text += right.m_text;
    return joined;
}

std::string CPath::ToWindowsString() const
{
    std::string text = m_text;
    for (char& c : text) {
        if (c == '/')
            c = '\\';
    }
    return text;
}

CTString CPath::ToWindowsTString() const { return CTString(ToWindowsString()); }

// "a/b/c" gives "c" and "a/b/" gives empty text; without a "/" past the first character the whole
// path is returned.
CPath CPath::GetLeaf() const
{
    const size_t last = m_text.rfind('/');
    if (last == std::string::npos || last == 0)
        return *this;
    return FromStoredText(m_text.substr(last + 1));
}

// The closing "/" is kept: "a/b/c" gives "a/b/".
CPath CPath::GetParent() const
{
    const size_t last = m_text.rfind('/');
    if (last == std::string::npos || last == 0)
        return {};
    return FromStoredText(m_text.substr(0, last + 1));
}

int CPath::GetDepth() const
{
    int depth = 0;
    for (size_t found = m_text.find('/'); found != std::string::npos && found > 0; found = m_text.find('/', found + 1))
        ++depth;
    return depth;
}

// Skips first components and takes count more, with the closing "/": on "a/b/c/d", (1, 2) starts
// at 2, finds "/" at 3 and 5, and gives "b/c/". A negative count, or too few separators, takes
// everything to the end.
CPath CPath::GetSubPath(int first, int count) const
{
    const size_t start = PositionAfterSeparators(m_text, first);
    if (count < 0)
        return FromStoredText(m_text.substr(start));
    if (count == 0)
        return FromStoredText(m_text.substr(start, 1));
    size_t end = start;
    for (int i = 0; i < count && end != std::string::npos; ++i)
        end = m_text.find('/', end + 1);
    if (end == std::string::npos)
        return FromStoredText(m_text.substr(start));
    return FromStoredText(m_text.substr(start, end - start + 1));
}

// For base "a/b/", of depth 2, "a/b/c" is cut after its second "/" and gives "c". A path that does
// not begin with base's text is returned whole.
CPath CPath::MakeRelative(const CPath& base) const
{
    if (m_text.compare(0, base.m_text.size(), base.m_text) != 0)
        return *this;
    return FromStoredText(m_text.substr(PositionAfterSeparators(m_text, base.GetDepth())));
}

void CPath::List(const CPath& folder, std::vector<CPath>& out, const CPath& pattern)
{
    ListEntries(folder, out, pattern);
}

void CPath::ListEntries(const CPath& folder, std::vector<CPath>& out, const CPath& pattern)
{
    std::set<FolderId> trail;
    ListFiles(folder, pattern, out, trail);
}
