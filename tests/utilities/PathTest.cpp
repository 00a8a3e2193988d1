/*
 * Checks CPath from two sides: plain text work on a path, such as normalising, joining and
 * cutting, and the listing of real files below a temporary folder. The text tests turn each result
 * back into a string through Text and compare it whole, so a stray or lost separator fails them.
 * The listing tests write small trees into the fixture's TempDir, run CPath::List and compare
 * sorted texts.
 */
#include "utilities/Path.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Text(const CPath& path) { return path.ToString(); }

TEST(CPathNormalForm, TurnsBackslashesAndCollapsesRuns)
{
    // Runs of separators collapse wherever they stand, so the double backslash before a host name
    // becomes one slash too. A trailing separator is kept, but only once.
    const std::pair<const char*, const char*> cases[] = {
        { "C:\\data\\logs\\\\stall", "C:/data/logs/stall" },
        { "\\\\host\\share", "/host/share" },
        { "a///b//", "a/b/" },
        { "./a/../b", "./a/../b" },  // no dot resolution
        { "", "" },
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(expected, Text(CPath(text))) << text;
        EXPECT_EQ(expected, Text(CPath(std::string(text)))) << text;
    }
}

TEST(CPathJoin, InsertsOneSeparatorOnlyWhenNeeded)
{
    // In these cases a separator is added only when the left side already holds one: "C:/a" and
    // "b" gain it, while "a" and "b" run together as "ab". When both sides bring a separator, both
    // stay, as in "C:/a//b".
    const std::tuple<const char*, const char*, const char*> cases[] = {
        { "C:/a", "b", "C:/a/b" }, { "C:/a/", "b", "C:/a/b" }, { "C:/a", "/b", "C:/a/b" }, { "C:/a/", "/b", "C:/a//b" },
        { "a", "b", "ab" },        { "", "b", "b" },           { "/", "b", "/b" },
    };
    for (const auto& [left, right, expected] : cases)
        EXPECT_EQ(expected, Text(CPath(left) + CPath(right))) << left << " + " << right;
}

TEST(CPathWindowsForm, TurnsEverySeparator)
{
    const CPath path("C:/Valko/logs/");
    EXPECT_EQ("C:\\Valko\\logs\\", path.ToWindowsString());
    EXPECT_EQ("C:\\Valko\\logs\\", path.ToWindowsTString());
    EXPECT_EQ("C:/Valko/logs/", path.ToString());
}

TEST(CPathQueries, LeafParentAndDepth)
{
    EXPECT_EQ("b.txt", Text(CPath("C:/a/b.txt").GetLeaf()));
    // A separator at index 0 does not split the text, so the leaf is the whole "/b.txt" and its
    // parent below is empty.
    EXPECT_EQ("/b.txt", Text(CPath("/b.txt").GetLeaf()));
    EXPECT_EQ("b.txt", Text(CPath("b.txt").GetLeaf()));
    EXPECT_EQ("", Text(CPath("C:/a/").GetLeaf()));
    EXPECT_EQ("C:/a/", Text(CPath("C:/a/b.txt").GetParent()));
    EXPECT_EQ("", Text(CPath("/b.txt").GetParent()));
    EXPECT_EQ("", Text(CPath("b.txt").GetParent()));
    // A joined text is not normalised again, and neither are the pieces cut from it.
    EXPECT_EQ("C:/a//", Text((CPath("C:/a/") + CPath("/b")).GetParent()));

    // Depth counts separators, not names: "C:/a/b" has two, and the trailing one in
    // "opt/valko/conf/" makes three. A text that begins with "/" gives 0 however many follow.
    EXPECT_EQ(2, CPath("C:/a/b").GetDepth());
    EXPECT_EQ(0, CPath("/a/b").GetDepth());
    EXPECT_EQ(0, CPath("a").GetDepth());
    EXPECT_EQ(3, CPath("opt/valko/conf/").GetDepth());
}

TEST(CPathQueries, SubPathTakesComponentsWithTheirSeparators)
{
    // The components are "C:/", "a/", "b/" and "c", numbered from 0. The second argument is a
    // count; -1, or a count past the end, takes the rest.
    const CPath path("C:/a/b/c");
    EXPECT_EQ("a/", Text(path.GetSubPath(1, 1)));
    EXPECT_EQ("a/b/c", Text(path.GetSubPath(1, -1)));
    EXPECT_EQ("C:/a/", Text(path.GetSubPath(0, 2)));
    EXPECT_EQ("c", Text(path.GetSubPath(3, 1)));
    EXPECT_EQ("b/c", Text(path.GetSubPath(2, 5)));
    EXPECT_EQ("C:/a/b/c", Text(path.GetSubPath(0, -1)));
    // A missing separator wraps the search back to the start.
    EXPECT_EQ("C:/", Text(path.GetSubPath(4, 1)));
}

TEST(CPathQueries, MakeRelativeDropsTheBaseComponents)
{
    const CPath path("C:/data/stall/logs/a.txt");
    // As many components go as the base has separators. "C:/data/stall" has two, so "stall/"
    // stays; the trailing slash in the next case adds a third and removes it.
    EXPECT_EQ("stall/logs/a.txt", Text(path.MakeRelative(CPath("C:/data/stall"))));
    EXPECT_EQ("logs/a.txt", Text(path.MakeRelative(CPath("C:/data/stall/"))));
    EXPECT_EQ("C:/data/stall/logs/a.txt", Text(path.MakeRelative(CPath("D:/other"))));
    EXPECT_EQ("C:/data/stall/logs/a.txt", Text(path.MakeRelative(CPath())));
    // A base beginning with "/" counts no separators.
    EXPECT_EQ("/opt/valko/x", Text(CPath("/opt/valko/x").MakeRelative(CPath("/opt/valko"))));
}

class CPathListing : public ::testing::Test {
protected:
    std::vector<std::string> ListSorted(const CPath& folder, const CPath& pattern)
    {
        std::vector<CPath> found;
        CPath::List(folder, found, pattern);
        std::vector<std::string> texts;
        for (const CPath& path : found)
            texts.push_back(path.ToString());
        // A directory walk has no fixed order, so the texts are sorted by byte. Capitals come
        // first, which is why "Images" and "Scripts" stand before "noext" in the expected lists.
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    testing_support::TempDir m_dir;
};

TEST_F(CPathListing, PatternFiltersOnlyTheTopFolder)
{
    m_dir.Write("x/a.json", "{}");
    m_dir.Write("x/b.txt", "");
    // The folder name d.json matches the pattern, so e.txt below it is listed although its own
    // name does not match.
    m_dir.Write("x/d.json/e.txt", "");
    const std::string x = m_dir.Str() + "x";
    EXPECT_EQ((std::vector<std::string> { x + "/a.json", x + "/d.json/e.txt" }), ListSorted(CPath(x), CPath("*.json")));
}

TEST_F(CPathListing, AllPatternListsEveryFileBelowAndMatchesWithoutCase)
{
    m_dir.Write("p/Scripts/main.ss", "");
    m_dir.Write("p/Images/deep/er/Logo.PNG", "");
    m_dir.Write("p/noext", "");
    // Only files are reported, so the empty folder must leave no entry.
    std::filesystem::create_directories(m_dir.Path() / "p/empty");
    const std::string p = m_dir.Str() + "p/";
    EXPECT_EQ((std::vector<std::string> { p + "Images/deep/er/Logo.PNG", p + "Scripts/main.ss", p + "noext" }),
              ListSorted(CPath(p), CPath("*.*")));
    EXPECT_EQ((std::vector<std::string> { p + "Images/deep/er/Logo.PNG" }),
              ListSorted(CPath(p + "Images/deep/er"), CPath("*.png")));
}

TEST_F(CPathListing, MissingFolderAddsNothing)
{
    EXPECT_TRUE(ListSorted(CPath(m_dir.Str() + "missing"), CPath("*.*")).empty());
}

// Links to folders are listed through like folders; a link back to a folder being listed is not entered.
TEST_F(CPathListing, FollowsLinkedFoldersButNotIntoALoop)
{
    m_dir.Write("p/own.txt", "");
    m_dir.Write("shared/a.mp4", "");
    m_dir.Write("shared/sub/b.png", "");
    // A relative target is resolved from the folder that holds the link, so "../shared" is the
    // folder beside p.
    std::filesystem::create_directory_symlink("../shared", m_dir.Path() / "p/media");
    // Two ways into a loop: p/self leads straight back to p, and the next link leads back through
    // p/media/sub/up. Neither may add an entry.
    std::filesystem::create_directory_symlink(m_dir.Path() / "p", m_dir.Path() / "p/self");
    std::filesystem::create_directory_symlink(m_dir.Path() / "p", m_dir.Path() / "shared/sub/up");
    // A link without a target is no folder to enter, so it is listed under its own name like a
    // file.
    std::filesystem::create_symlink(m_dir.Path() / "nowhere", m_dir.Path() / "p/dangling");
    const std::string p = m_dir.Str() + "p/";
    EXPECT_EQ((std::vector<std::string> { p + "dangling", p + "media/a.mp4", p + "media/sub/b.png", p + "own.txt" }),
              ListSorted(CPath(p), CPath("*.*")));
    // The pattern picks the link by its own name.
    EXPECT_EQ((std::vector<std::string> { p + "media/a.mp4", p + "media/sub/b.png" }),
              ListSorted(CPath(m_dir.Str() + "p"), CPath("MED*")));
}

}  // namespace
