#include "utilities/Path.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::string Text(const CPath& path) { return path.ToString(); }

TEST(CPathNormalForm, TurnsBackslashesAndCollapsesRuns) {
    const std::pair<const char*, const char*> cases[] = {
        {"C:\\data\\logs\\\\stall", "C:/data/logs/stall"},
        {"\\\\host\\share", "/host/share"},
        {"a///b//", "a/b/"},
        {"./a/../b", "./a/../b"},  // no dot resolution
        {"", ""},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(expected, Text(CPath(text))) << text;
        EXPECT_EQ(expected, Text(CPath(std::string(text)))) << text;
    }
}

TEST(CPathJoin, InsertsOneSeparatorOnlyWhenNeeded) {
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"C:/a", "b", "C:/a/b"},   {"C:/a/", "b", "C:/a/b"}, {"C:/a", "/b", "C:/a/b"},
        {"C:/a/", "/b", "C:/a//b"}, {"a", "b", "ab"},         {"", "b", "b"},
        {"/", "b", "/b"},
    };
    for (const auto& [left, right, expected] : cases)
        EXPECT_EQ(expected, Text(CPath(left) + CPath(right))) << left << " + " << right;
}

TEST(CPathWindowsForm, TurnsEverySeparator) {
    const CPath path("C:/Valko/logs/");
    EXPECT_EQ("C:\\Valko\\logs\\", path.ToWindowsString());
    EXPECT_EQ("C:\\Valko\\logs\\", path.ToWindowsTString());
    EXPECT_EQ("C:/Valko/logs/", path.ToString());
}

TEST(CPathQueries, LeafParentAndDepth) {
    EXPECT_EQ("b.txt", Text(CPath("C:/a/b.txt").GetLeaf()));
    EXPECT_EQ("/b.txt", Text(CPath("/b.txt").GetLeaf()));
    EXPECT_EQ("b.txt", Text(CPath("b.txt").GetLeaf()));
    EXPECT_EQ("", Text(CPath("C:/a/").GetLeaf()));
    EXPECT_EQ("C:/a/", Text(CPath("C:/a/b.txt").GetParent()));
    EXPECT_EQ("", Text(CPath("/b.txt").GetParent()));
    EXPECT_EQ("", Text(CPath("b.txt").GetParent()));
    // A joined text is not normalised again, and neither are the pieces cut from it.
    EXPECT_EQ("C:/a//", Text((CPath("C:/a/") + CPath("/b")).GetParent()));

    EXPECT_EQ(2, CPath("C:/a/b").GetDepth());
    EXPECT_EQ(0, CPath("/a/b").GetDepth());
    EXPECT_EQ(0, CPath("a").GetDepth());
    EXPECT_EQ(3, CPath("opt/valko/conf/").GetDepth());
}

TEST(CPathQueries, SubPathTakesComponentsWithTheirSeparators) {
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

TEST(CPathQueries, MakeRelativeDropsTheBaseComponents) {
    const CPath path("C:/data/stall/logs/a.txt");
    EXPECT_EQ("stall/logs/a.txt", Text(path.MakeRelative(CPath("C:/data/stall"))));
    EXPECT_EQ("logs/a.txt", Text(path.MakeRelative(CPath("C:/data/stall/"))));
    EXPECT_EQ("C:/data/stall/logs/a.txt", Text(path.MakeRelative(CPath("D:/other"))));
    EXPECT_EQ("C:/data/stall/logs/a.txt", Text(path.MakeRelative(CPath())));
    // A base beginning with "/" counts no separators.
    EXPECT_EQ("/opt/valko/x", Text(CPath("/opt/valko/x").MakeRelative(CPath("/opt/valko"))));
}

class CPathListing : public ::testing::Test {
protected:
    std::vector<std::string> ListSorted(const CPath& folder, const CPath& pattern) {
        std::vector<CPath> found;
        CPath::List(folder, found, pattern);
        std::vector<std::string> texts;
        for (const CPath& path : found)
            texts.push_back(path.ToString());
        std::sort(texts.begin(), texts.end());
        return texts;
    }

    testing_support::TempDir m_dir;
};

TEST_F(CPathListing, PatternFiltersOnlyTheTopFolder) {
    m_dir.Write("x/a.json", "{}");
    m_dir.Write("x/b.txt", "");
    m_dir.Write("x/d.json/e.txt", "");
    const std::string x = m_dir.Str() + "x";
    EXPECT_EQ((std::vector<std::string>{x + "/a.json", x + "/d.json/e.txt"}), ListSorted(CPath(x), CPath("*.json")));
}

TEST_F(CPathListing, AllPatternListsEveryFileBelowAndMatchesWithoutCase) {
    m_dir.Write("p/Scripts/main.ss", "");
    m_dir.Write("p/Images/deep/er/Logo.PNG", "");
    m_dir.Write("p/noext", "");
    std::filesystem::create_directories(m_dir.Path() / "p/empty");
    const std::string p = m_dir.Str() + "p/";
    EXPECT_EQ((std::vector<std::string>{p + "Images/deep/er/Logo.PNG", p + "Scripts/main.ss", p + "noext"}),
              ListSorted(CPath(p), CPath("*.*")));
    EXPECT_EQ((std::vector<std::string>{p + "Images/deep/er/Logo.PNG"}),
              ListSorted(CPath(p + "Images/deep/er"), CPath("*.png")));
}

TEST_F(CPathListing, MissingFolderAddsNothingAndLinkedFoldersAreNotEntered) {
    EXPECT_TRUE(ListSorted(CPath(m_dir.Str() + "missing"), CPath("*.*")).empty());

    m_dir.Write("loop/f.txt", "");
    std::filesystem::create_directory_symlink(m_dir.Path() / "loop", m_dir.Path() / "loop/back");
    EXPECT_EQ((std::vector<std::string>{m_dir.Str() + "loop/f.txt"}), ListSorted(CPath(m_dir.Str() + "loop"), CPath("*.*")));
}

}  // namespace
