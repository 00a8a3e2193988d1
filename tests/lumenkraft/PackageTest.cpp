/*
 * Checks how a package finds, stores and gives out what lies in its folder: images, atlas frames,
 * cursors, plain files and video facts. Each test writes small files into a temporary folder,
 * points a package at it with SetRootFolder, and asks for content by name. CLKGenericPackage fills
 * itself by scanning in Load, while BarePackage starts empty, so loads on demand and replacements
 * can be watched one at a time. Much of the rest concerns lifetime: an image slice shares
 * ownership of its picture, which has to stay readable after a replacement, an unload or the end
 * of the package. The last tests cover damaged content, which costs a log line and leaves its
 * neighbours usable.
 */
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemController.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/support/TestImages.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/Stream.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

using namespace testing_support;

namespace {

// A package that loads nothing by itself, so the tests decide what it holds.
class BarePackage : public CLKPackage {
public:
    void Load() override {}
};

// Googletest builds a new fixture for each test, so the tests can reuse the folder name "A"
// without seeing each other's files.
class PackageTest : public ::testing::Test {
protected:
    // One package folder below LKResources, as the application keeps them.
    std::string MakeFolder(const std::string& name)
    {
        // Has no slash at the end, and the tests rely on that: stored names are built as root +
        // "/Images/...".
        const std::string root = dir.Str() + "LKResources/" + name;
        // The empty file is there only so that the folder exists on disk before anything else is
        // written to it.
        dir.Write("LKResources/" + name + "/Scripts/.keep", "");
        return root;
    }
    void Write(const std::string& relative, const std::string& contents)
    {
        dir.Write("LKResources/" + relative, contents);
    }

    TempDir dir;
};

// The two pictures differ in size so that a width tells which one a name led to: 4 for red, 8 for
// blue.
const std::string kRedPng = MakePng(4, 2, Rgba{255, 0, 0, 255});
const std::string kBluePng = MakePng(8, 8, Rgba{0, 0, 255, 255});

// The record keeps its handle untyped, so the cast holds only for records made by
// GetCursorResource. A null record gives a null handle.
const LKCursor* HandleOf(const CLKCursor* cursor)
{
    return cursor ? static_cast<const LKCursor*>(cursor->handle) : nullptr;
}

// The scan goes down into subfolders but matches the endings and the atlas name by exact case,
// skips hidden folders, and stays within Images.
TEST_F(PackageTest, LoadsEveryPngAndAtlasBelowTheImagesFolder)
{
    const std::string root = MakeFolder("A");
    Write("A/Images/a.png", kRedPng);
    Write("A/Images/sub/deep/b.png", kBluePng);
    Write("A/Images/UPPER.PNG", kRedPng);
    Write("A/Images/.hidden/h.png", kRedPng);
    Write("A/Images/broken.png", "not a picture");
    Write("A/Images/sheets/sheet.png", kBluePng);
    Write("A/Images/sheets/atlas.json",
          R"({"Textures": ["sheet.png"], "Images": [{"Name": "btn.png", "X": 1, "Y": 2, "Width": 3,
          "Height": 4, "TextureID": 0}]})");
    // Differs from the atlas beside it only in case, so this test needs a file system that tells
    // the two names apart.
    Write("A/Images/sheets/ATLAS.json", R"({"Textures": [], "Images": [{"Name": "upper.png"}]})");
    Write("A/Scripts/a.png", kRedPng);

    CLKGenericPackage package;
    package.SetRootFolder(root + "/");
    // The folder was set with a slash at the end and comes back without it, so joined names never
    // hold a double slash.
    EXPECT_EQ(root, package.GetRootFolder());
    package.Load();

    EXPECT_TRUE(package.HasImage(root + "/Images/a.png"));
    EXPECT_TRUE(package.HasImage(root + "/Images/sub/deep/b.png"));
    EXPECT_TRUE(package.HasImage(root + "/Images/sheets/sheet.png"));
    // Only the capital ending sets this file apart from a.png, whose bytes are the same.
    EXPECT_FALSE(package.HasImage(root + "/Images/UPPER.PNG"));
    EXPECT_FALSE(package.HasImage(root + "/Images/.hidden/h.png"));
    EXPECT_FALSE(package.HasImage(root + "/Images/broken.png"));
    EXPECT_FALSE(package.HasImage(root + "/Scripts/a.png"));
    EXPECT_FALSE(package.HasAtlasFrame("upper.png"));
    const LKAtlasFrame frame = package.GetAtlasFrame("btn.png");
    EXPECT_EQ(1, frame.x);
    EXPECT_EQ(4, frame.height);
    // The frame's TextureID 0 picks the first entry of Textures, and that name is completed with
    // the atlas's own folder, giving the key the sheet itself is stored under.
    EXPECT_EQ(root + "/Images/sheets/sheet.png", frame.texture);
    // An unknown frame comes back as a record with an empty texture name, so callers can test that
    // instead of catching an error.
    EXPECT_EQ("", package.GetAtlasFrame("none.png").texture);
}

// A name may lead to a whole file or to a frame. Files need their path below the package folder in
// exact case, with either kind of slash and any leading ones ignored; a frame is found by the last
// part of the name alone.
TEST_F(PackageTest, ImageNamesFindFilesAndAtlasFrames)
{
    const std::string root = MakeFolder("A");
    Write("A/Images/a.png", kRedPng);
    Write("A/Images/sheet.png", kBluePng);
    Write("A/Images/atlas.json", R"({"Textures": ["sheet.png"], "Images": [{"Name": "btn.png", "X": 1,
          "Y": 2, "Width": 3, "Height": 4, "TextureID": 0}]})");
    CLKGenericPackage package;
    package.SetRootFolder(root);
    package.Load();

    // The width is that of the whole picture behind the slice, while the source is the part to
    // show. For btn.png the picture is the 8 wide sheet and the part is 3 by 4 at (1, 2).
    struct Case {
        const char* name;
        bool found;
        int imageWidth;
        LKRect source;
    };
    const Case cases[] = {
        {"/Images/a.png", true, 4, LKRect(0, 0, 4, 2)},
        {"Images/a.png", true, 4, LKRect(0, 0, 4, 2)},
        {"//Images/a.png", true, 4, LKRect(0, 0, 4, 2)},
        {"Images\\a.png", true, 4, LKRect(0, 0, 4, 2)},
        {"images/a.png", false, 0, LKRect()},
        {"a.png", false, 0, LKRect()},
        {"Images/any/folder/btn.png", true, 8, LKRect(1, 2, 3, 4)},
        {"btn.png", true, 8, LKRect(1, 2, 3, 4)},
        {"Images/sheet.png", true, 8, LKRect(0, 0, 8, 8)},
    };
    for (const Case& c : cases) {
        LKImageSlice slice = package.GetImage(c.name);
        // Has to stop the test on a mismatch, because the checks below read through the image
        // pointer.
        ASSERT_EQ(c.found, slice.image != nullptr) << c.name;
        if (!c.found) {
            continue;
        }
        EXPECT_EQ(c.imageWidth, slice.image->GetWidth()) << c.name;
        EXPECT_EQ(1, slice.image->GetPixelFormat());
        EXPECT_EQ(1, slice.image->GetExtraFlag());
        EXPECT_EQ(c.source, LKRect(slice.x, slice.y, slice.width, slice.height)) << c.name;
    }
    // The whole image also answers to the name it is stored under.
    EXPECT_TRUE(package.GetImage(root + "/Images/a.png").image);
}

// Frames are looked up before files, and a frame without a texture ends the search: there is no
// falling back to the file. So a.png is held by the package and still cannot be reached by its
// short path.
TEST_F(PackageTest, AFrameWhoseTextureDidNotLoadHidesTheFileOfItsName)
{
    const std::string root = MakeFolder("A");
    Write("A/Images/a.png", kRedPng);
    Write("A/Images/atlas.json", R"({"Textures": ["missing.png"], "Images": [{"Name": "a.png", "X": 0,
          "Y": 0, "Width": 1, "Height": 1, "TextureID": 0}]})");
    CLKGenericPackage package;
    package.SetRootFolder(root);
    package.Load();
    EXPECT_TRUE(package.HasImage(root + "/Images/a.png"));
    EXPECT_FALSE(package.GetImage("Images/a.png").image);
}

TEST_F(PackageTest, EveryAtlasOfAPackageKeepsItsFrames)
{
    const std::string root = MakeFolder("A");
    // Both atlases name their texture s.png. Each means the one in its own folder, which the last
    // check of this test uses to tell them apart.
    const std::string atlas = R"({"Textures": ["s.png"], "Images": [{"Name": "%s", "X": 0, "Y": 0,
          "Width": 1, "Height": 1, "TextureID": 0}]})";
    Write("A/Images/s.png", kRedPng);
    Write("A/Images/atlas.json", StringFormat(atlas.c_str(), "own.png"));
    Write("A/Images/z/s.png", kRedPng);
    Write("A/Images/z/atlas.json", StringFormat(atlas.c_str(), "sub.png"));
    CLKGenericPackage package;
    package.SetRootFolder(root);
    package.Load();
    EXPECT_TRUE(package.HasAtlasFrame("own.png"));
    EXPECT_TRUE(package.HasAtlasFrame("sub.png"));

    // A damaged atlas loads no frames and drops the ones it held, not those of the others.
    for (const char* damaged : {"{", "[1]", R"({"Images": []})", ""}) {
        // The four contents fail in different ways: cut off, an array instead of an object, no
        // Textures array, and nothing at all.
        Write("A/Images/z/atlas.json", damaged);
        package.LoadAtlas(root + "/Images/z", root + "/Images/z/atlas.json");
        EXPECT_FALSE(package.HasAtlasFrame("sub.png")) << damaged;
        EXPECT_TRUE(package.HasAtlasFrame("own.png")) << damaged;
        // Puts the good atlas back so that the next damaged one again has a frame to drop; without
        // this the check for its absence would pass by itself.
        Write("A/Images/z/atlas.json", StringFormat(atlas.c_str(), "sub.png"));
        package.LoadAtlas(root + "/Images/z", root + "/Images/z/atlas.json");
        EXPECT_TRUE(package.HasAtlasFrame("sub.png")) << damaged;
    }
    // A frame named in two atlases is the one of the atlas loaded last.
    Write("A/Images/z/atlas.json", StringFormat(atlas.c_str(), "own.png"));
    package.LoadAtlas(root + "/Images/z", root + "/Images/z/atlas.json");
    // Both folders now offer own.png, and the texture path shows that the later load took the name
    // over from Images/atlas.json.
    EXPECT_EQ(package.GetAtlasFrame("own.png").texture, root + "/Images/z/s.png");
}

TEST_F(PackageTest, ALoadedImageReplacedUnderItsNameIsFreedWithItsLastView)
{
    // Under the leak checker: each replaced image is freed, at once or with the view that still shows it.
    const std::string root = MakeFolder("A");
    const std::string path = root + "/Images/a.png";
    // Starts empty and is filled through LoadImageFile, so each load below is a replacement made
    // at a known moment.
    BarePackage package;
    package.SetRootFolder(root);
    Write("A/Images/a.png", kRedPng);
    package.LoadImageFile(path);
    package.LoadImageFile(path);
    // Views the picture of the second load. The first load's picture had no view when it was
    // replaced, so it is the one to be freed at once.
    LKImageSlice old = package.GetImage(path);
    ASSERT_TRUE(old.image);
    Write("A/Images/a.png", kBluePng);
    package.LoadImageFile(path);
    EXPECT_EQ(8, package.GetImage(path).image->GetWidth());
    EXPECT_EQ(4, old.image->GetWidth());
    // Byte 2 of a pixel is its red channel here. The red picture has 255 in it and the blue one
    // would have 0, so this also proves that the old pixels were not overwritten.
    EXPECT_EQ(255, old.image->GetPixels()[2]);
    // Drops the last view while the package still exists, so freeing the replaced picture must not
    // depend on Unload.
    old.image.reset();
    package.Unload();
}

// A picture loaded by passing true to GetImage is not kept by the package itself. The name answers
// while at least one slice holds the picture and is forgotten with the last one.
TEST_F(PackageTest, AnImageLoadedOnDemandLivesAsLongAsItsViews)
{
    const std::string root = MakeFolder("A");
    Write("A/Images/late.png", kRedPng);
    Write("A/Media/photo.jpg", MakeJpeg(6, 3, Rgba{0, 255, 0, 255}));
    BarePackage package;
    package.SetRootFolder(root);
    // The record is kept under the full path, although the picture was asked for by its path
    // inside the package.
    const std::string stored = root + "/Images/late.png";

    LKImageSlice first = package.GetImage("Images/late.png", true);
    ASSERT_TRUE(first.image);
    EXPECT_TRUE(package.HasImage(stored));
    LKImageSlice second = package.GetImage("Images/late.png", true);
    ASSERT_TRUE(second.image);
    // Decoded once: both views show the same pixels.
    EXPECT_EQ(first.image->GetPixels(), second.image->GetPixels());
    first.image.reset();
    // One of the two views is gone, the other still holds the picture, so the name must still
    // answer.
    EXPECT_TRUE(package.HasImage(stored));
    second.image.reset();
    EXPECT_FALSE(package.HasImage(stored));
    // Reads the file again, since the record went with the last view. The slice is a temporary
    // that dies at the end of this statement, which is why the next lookup, without loading, finds
    // nothing.
    EXPECT_TRUE(package.GetImage("Images/late.png", true).image);

    // Without load if missing nothing is read from disk.
    EXPECT_FALSE(package.GetImage("Images/late.png").image);
    // Loading on demand is bound neither to the Images folder nor to PNG files.
    LKImageSlice photo = package.GetImage("Media/photo.jpg", true);
    ASSERT_TRUE(photo.image);
    EXPECT_EQ(6, photo.image->GetWidth());
    EXPECT_EQ(LKRect(0, 0, 6, 3), LKRect(photo.x, photo.y, photo.width, photo.height));
}

TEST_F(PackageTest, ImagesStillViewedOutliveUnloadAndThePackage)
{
    // Under the leak checker: images released by an unload are freed with their last view, also when the
    // package has gone before it.
    const std::string root = MakeFolder("A");
    Write("A/Images/a.png", kRedPng);
    auto package = std::make_unique<CLKGenericPackage>();
    package->SetRootFolder(root);
    package->Load();
    // Holds the picture of the first Load across the unload, while the second Load below has to
    // create a picture of its own.
    LKImageSlice kept = package->GetImage("Images/a.png");
    ASSERT_TRUE(kept.image);
    package->Unload();
    EXPECT_FALSE(package->HasImage(root + "/Images/a.png"));
    EXPECT_FALSE(package->GetImage("Images/a.png").image);
    EXPECT_EQ(255, kept.image->GetPixels()[2]);

    package->Load();
    LKImageSlice again = package->GetImage("Images/a.png");
    package.reset();
    // The package is already destroyed here, so a slice must not reach back into it, neither for
    // reading pixels nor when it lets go of the picture.
    EXPECT_EQ(255, again.image->GetPixels()[2]);
    again.image.reset();
    kept.image.reset();
}

TEST_F(PackageTest, AnImageLoadedOnDemandAndStillViewedOutlivesUnloadAndAReplacement)
{
    const std::string root = MakeFolder("A");
    Write("A/Images/late.png", kRedPng);
    BarePackage package;
    package.SetRootFolder(root);
    const std::string stored = root + "/Images/late.png";

    // Unlike the pictures found by a scan, this one lives through its views only. Unload must
    // forget the name without freeing what the view still shows.
    LKImageSlice viewed = package.GetImage("Images/late.png", true);
    ASSERT_TRUE(viewed.image);
    package.Unload();
    EXPECT_FALSE(package.HasImage(stored));
    EXPECT_EQ(255, viewed.image->GetPixels()[2]);
    EXPECT_EQ(4, viewed.image->GetWidth());
    // Without this the old view would still own the first picture, and the next load would not
    // start from a clean state.
    viewed.image.reset();

    // Data stored under the name of an image on demand leaves that image to its view.
    LKImageSlice again = package.GetImage("Images/late.png", true);
    ASSERT_TRUE(again.image);
    ASSERT_TRUE(package.AddImageFromData(stored, kBluePng));
    // Two pictures now go by one name: the red one belongs to the view alone, and the name leads
    // to the blue one, 8 wide.
    EXPECT_EQ(255, again.image->GetPixels()[2]);
    EXPECT_EQ(8, package.GetImage(stored).image->GetWidth());
}

TEST_F(PackageTest, ImagesFromDataReplaceTheirNameWithoutHarmingViews)
{
    // Has no root folder: pictures from memory are stored under the very name given and need no
    // path.
    BarePackage package;
    EXPECT_FALSE(package.AddImageFromData("logo", "garbage"));
    // Data that cannot be decoded must not leave an empty record behind under the name.
    EXPECT_FALSE(package.HasImage("logo"));
    ASSERT_TRUE(package.AddImageFromData("logo", kRedPng));
    LKImageSlice old = package.GetImage("logo");
    ASSERT_TRUE(old.image);
    ASSERT_TRUE(package.AddImageFromData("logo", MakeJpeg(5, 5, Rgba{9, 9, 9, 255})));
    EXPECT_EQ(5, package.GetImage("logo").image->GetWidth());
    // The replaced image is alive for its view.
    EXPECT_EQ(4, old.image->GetWidth());
    EXPECT_EQ(255, old.image->GetPixels()[2]);
}

// Names come from content, so the path is judged after its ".." parts are resolved: going up and
// back down inside the folder is fine, ending outside it is refused. The files aimed at exist, so
// a missing file cannot be the reason for a failure.
TEST_F(PackageTest, NamesFromContentStayInsideThePackageFolder)
{
    const std::string root = MakeFolder("A");
    MakeFolder("AB");
    Write("A/data/file.txt", "inside");
    Write("outside.txt", "outside");
    Write("outside.png", kRedPng);
    Write("AB/Cursors/x.cur", MakeCursor({{32, 32, 0, 0}}, Rgba{1, 2, 3, 255}));
    // Resolved from A/Images, the texture is the outside.png next to folder A. It is not loaded,
    // so the frame o.png has nothing to show.
    Write("A/Images/atlas.json", R"({"Textures": ["../../outside.png"], "Images": [{"Name": "o.png",
          "X": 0, "Y": 0, "Width": 1, "Height": 1, "TextureID": 0}]})");
    CLKGenericPackage package;
    package.SetRootFolder(root);
    package.Load();

    // Turns a refused or missing file into empty text. None of the files written here is empty, so
    // empty text means that OpenFile gave no stream.
    auto read = [&](const char* name) {
        std::unique_ptr<CFileStream> file = package.OpenFile(name);
        std::string text;
        if (file) {
            text.resize(static_cast<size_t>(file->GetLength()));
            file->Read(text.data(), static_cast<int>(text.size()));
        }
        return text;
    };
    EXPECT_EQ("inside", read("data/file.txt"));
    EXPECT_EQ("inside", read("/data/file.txt"));
    EXPECT_EQ("inside", read("data\\file.txt"));
    EXPECT_EQ("inside", read("data/../data/file.txt"));
    // Content is authored on systems that ignore case.
    EXPECT_EQ("inside", read("data/FILE.TXT"));
    EXPECT_EQ("", read("../outside.txt"));
    EXPECT_EQ("", read("data/../../outside.txt"));
    EXPECT_EQ("", read("data/missing.txt"));
    EXPECT_FALSE(package.GetImage("../outside.png", true).image);
    EXPECT_FALSE(package.HasImage(root + "/Images/../../outside.png"));
    EXPECT_FALSE(package.GetImage("o.png").image);
    // Cursor names are joined without a separator, which must not reach a sibling folder.
    EXPECT_FALSE(package.GetCursorResource("B/Cursors/x.cur"));

    // Without a root folder there is no inside, so even the full path of an existing file is
    // refused.
    BarePackage inCode;
    EXPECT_FALSE(inCode.OpenFile(dir.Str() + "LKResources/outside.txt"));
}

TEST_F(PackageTest, CursorsComeFromFilesOrBySystemName)
{
    const std::string root = MakeFolder("A");
    Write("A/Cursors/hand.cur", MakeCursor({{32, 32, 4, 6}}, Rgba{1, 2, 3, 255}));
    Write("A/Cursors/broken.cur", "nothing");
    // Load is not called in this test: cursor files are read when they are asked for.
    CLKGenericPackage package;
    package.SetRootFolder(root);

    std::unique_ptr<CLKCursor> file = package.GetCursorResource("/Cursors/hand.cur");
    ASSERT_TRUE(file);
    EXPECT_EQ("HCURSOR", file->typeName);
    const LKCursor* handle = HandleOf(file.get());
    // A cursor from a file carries a picture and no system shape; the named ones further down are
    // told apart by this field.
    EXPECT_EQ(LKSystemCursor::None, handle->system);
    EXPECT_EQ(4, handle->picture.hotSpotX);
    EXPECT_EQ(32, handle->picture.image.width);
    // Not cached as records, but one file gives one shared handle.
    std::unique_ptr<CLKCursor> again = package.GetCursorResource("\\Cursors\\hand.cur");
    // Both records are alive here, so different addresses do prove two records. Each caller owns
    // its own, while the handle inside is shared.
    EXPECT_NE(file.get(), again.get());
    EXPECT_EQ(handle, HandleOf(again.get()));

    struct Case {
        const char* name;
        LKSystemCursor system;
    };
    // Only the part after the last slash counts for a system name, so "x/y/wait" means the same as
    // "wait".
    const Case systemCases[] = {{"hand", LKSystemCursor::Hand}, {"cursors/ibeam", LKSystemCursor::IBeam},
                                {"x/y/wait", LKSystemCursor::Wait}, {"sizenwse", LKSystemCursor::SizeNWSE},
                                {"appstarting", LKSystemCursor::AppStarting}};
    for (const Case& c : systemCases) {
        std::unique_ptr<CLKCursor> cursor = package.GetCursorResource(c.name);
        ASSERT_TRUE(cursor) << c.name;
        EXPECT_EQ(c.system, HandleOf(cursor.get())->system) << c.name;
    }
    // The last part has to match as a whole and in lower case: "beam" is not taken for "ibeam",
    // nor "Hand" for "hand". A cursor file that cannot be read gives no record either.
    for (const char* none : {"beam", "Hand", "/Cursors/broken.cur", ""}) {
        EXPECT_FALSE(package.GetCursorResource(none)) << none;
    }
}

TEST_F(PackageTest, VideoFactsAreKeptByName)
{
    BarePackage package;
    // An unknown video has the size (-1, -1) but the duration 0, so only the size tells an unknown
    // one from one added with no length.
    EXPECT_EQ(LKPoint(-1, -1), package.GetVideoSize("v.mp4"));
    EXPECT_EQ(0, package.GetVideoDuration("v.mp4"));
    package.AddVideoInfo("v.mp4", 1920, 1080, 5);
    package.AddVideoInfo("v.mp4", 640, 480, 7);
    EXPECT_EQ(LKPoint(640, 480), package.GetVideoSize("v.mp4"));
    EXPECT_EQ(7, package.GetVideoDuration("v.mp4"));
    package.Unload();
    EXPECT_EQ(LKPoint(-1, -1), package.GetVideoSize("v.mp4"));
}

TEST_F(PackageTest, MalformedContentIsLoggedAndSkipped)
{
    // Must come before the package does any work, or the messages of Load would be missed.
    LogCapture log;
    const std::string root = MakeFolder("A");
    // Begins with the correct PNG signature, so it gets past a look at the first bytes and fails
    // only in decoding.
    Write("A/Images/broken.png", "\x89PNG\r\n\x1a\n and then nothing");
    // One pixel over the limit in width alone, which shows that each side is checked and not just
    // the area.
    Write("A/Images/huge.png", MakePng(kLKMaxImageSide + 1, 1, Rgba { 1, 2, 3, 255 }));
    Write("A/Images/good.png", kRedPng);
    // The texture lies one folder up but still inside the package, so it is accepted. Of the three
    // frames the second has no position or size and the third is a number: two are skipped and
    // ok.png stays.
    Write("A/Images/sheets/atlas.json", R"({"Textures": ["../good.png"], "Images": [{"Name": "ok.png", "X": 0,
          "Y": 0, "Width": 1, "Height": 1, "TextureID": 0}, {"Name": "bad.png"}, 3]})");
    // The length 6 is given because the text holds zero bytes; without it the string would end at
    // the first one.
    Write("A/Cursors/bad.cur", std::string("\0\0\2\0\1\0", 6) + std::string(16, '\x7f'));
    CLKGenericPackage package;
    package.SetRootFolder(root);
    package.Load();
    EXPECT_FALSE(package.AddImageFromData("data", "GIF89a"));
    EXPECT_FALSE(package.GetCursorResource("/Cursors/bad.cur"));
    EXPECT_TRUE(package.GetImage("ok.png").image);
    EXPECT_TRUE(package.GetImage("Images/good.png").image);
    EXPECT_FALSE(package.HasImage(root + "/Images/huge.png"));

    std::vector<std::string> messages = log.Messages();
    // The scan may meet the files in any order, so the messages are compared sorted. The expected
    // list has to be kept in that same order.
    std::sort(messages.begin(), messages.end());
    const std::string limit = StringFormat("at most %d x %d pixels", kLKMaxImageSide, kLKMaxImageSide);
    const std::vector<std::string> expected = {
        "Warning | Skipped cursor (" + root + "/Cursors/bad.cur): no readable cursor file",
        "Warning | Skipped image (" + root + "/Images/broken.png): no PNG or JPEG picture of " + limit,
        "Warning | Skipped image (" + root + "/Images/huge.png): no PNG or JPEG picture of " + limit,
        "Warning | Skipped image (data): no PNG or JPEG picture of " + limit,
        "Warning | Texture atlas (" + root + "/Images/sheets/atlas.json): 2 malformed frames skipped",
    };
    EXPECT_EQ(expected, messages);

    Write("A/Images/sheets/atlas.json", "{\"Images\": [");
    package.LoadAtlas(root + "/Images/sheets", root + "/Images/sheets/atlas.json");
    // Only the new message is expected, so the call to Messages above must already have handed
    // over and cleared the earlier ones.
    EXPECT_EQ((std::vector<std::string> { "Warning | Skipped texture atlas (" + root +
                                          "/Images/sheets/atlas.json): not a JSON object with \"Images\" and "
                                          "\"Textures\" arrays" }),
              log.Messages());
    // The failed reload took away the frames this atlas had given before, so ok.png is gone
    // although its texture is still loaded.
    EXPECT_FALSE(package.GetImage("ok.png").image);
}

}  // namespace
