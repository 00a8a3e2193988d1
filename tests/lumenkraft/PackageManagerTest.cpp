/*
 * Checks how the package manager answers lookups from a stack of named packages. The fixture loads
 * A and B with the same names but different content and pushes A first, so an answer tells which
 * end of the stack it came from: items and images from the top, files, cursors and videos from the
 * bottom. Further tests cover the log, the deletion of packages by UnloadAll, and a loader thread
 * that changes the stack during lookups.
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

#include <atomic>
#include <thread>

using namespace testing_support;

namespace {

// Empty types that dynamic_cast can tell apart, so a test sees which package made an item.
class ItemA : public Core::CLKItem {};
class ItemB : public Core::CLKItem {};
class ControllerB : public Core::CLKItemController {};

// A package whose content the test gives it in code; Load counts its calls.
class CodePackage : public CLKPackage {
public:
    void Load() override { ++loads; }
    int loads = 0;
};

// Takes over the stream and deletes it. No stream gives a null pointer, so a caller that
// dereferences the result needs the file to exist.
std::unique_ptr<std::string> ReadAll(CFileStream* file)
{
    if (!file) {
        return nullptr;
    }
    auto text = std::make_unique<std::string>(static_cast<size_t>(file->GetLength()), '\0');
    file->Read(text->data(), static_cast<int>(text->size()));
    delete file;
    return text;
}

class PackageManagerTest : public ::testing::Test {
protected:
    PackageManagerTest()
    {
        // The same names get values that differ, such as hot spot 1 against 2 and a logo 1 or 2
        // pixels wide, so an answer shows its origin.
        a.SetRootFolder(dir.Str() + "A");
        b.SetRootFolder(dir.Str() + "B");
        dir.Write("A/same.txt", "from A");
        dir.Write("B/same.txt", "from B");
        dir.Write("A/Cursors/c.cur", MakeCursor({{32, 32, 1, 1}}, Rgba{1, 1, 1, 255}));
        dir.Write("B/Cursors/c.cur", MakeCursor({{32, 32, 2, 2}}, Rgba{2, 2, 2, 255}));
        a.RegisterItemType("Button", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new ItemA; }));
        b.RegisterItemType("Button", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new ItemB; }));
        b.RegisterControllerType(
            "Button", LKControllerFactory::FromFunction([]() -> Core::CLKItemController* { return new ControllerB; }));
        // Only a controller: no item comes of it, the walk goes on down.
        b.RegisterControllerType(
            "Panel", LKControllerFactory::FromFunction([]() -> Core::CLKItemController* { return new ControllerB; }));
        a.RegisterItemType("Panel", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new ItemA; }));
        a.AddImageFromData("logo", MakePng(1, 1, Rgba{1, 0, 0, 255}));
        b.AddImageFromData("logo", MakePng(2, 2, Rgba{2, 0, 0, 255}));
        a.AddVideoInfo("v", 10, 20, 30);
        b.AddVideoInfo("v", 11, 21, 31);
        // Loading registers a package under a name, and pushing puts that name on the stack. This
        // order leaves A at the bottom and B on top.
        manager.LoadPackage("A", &a);
        manager.LoadPackage("B", &b);
        manager.PushPackage("A");
        manager.PushPackage("B");
    }

    TempDir dir;
    CodePackage a;
    CodePackage b;
    // Declared last and so destroyed first, while a and b still exist. UnloadAll has no place in
    // this fixture: it deletes the packages, and these are members.
    CLKPackageManager manager;
};

TEST_F(PackageManagerTest, ItemsAndImagesComeFromTheTopFilesCursorsAndVideosFromTheBottom)
{
    std::unique_ptr<CLKBaseItem> button(manager.CreateItem("Button"));
    ASSERT_TRUE(dynamic_cast<ItemB*>(button.get()));
    EXPECT_TRUE(button->IsInitialized());
    EXPECT_TRUE(dynamic_cast<ControllerB*>(static_cast<Core::CLKItem*>(button.get())->GetController()));
    // Item and controller types pair up within one package only.
    std::unique_ptr<CLKBaseItem> panel(manager.CreateItem("Panel"));
    // B, on top, has only a controller for Panel, so the walk reaches A, whose item comes without
    // B's controller.
    ASSERT_TRUE(dynamic_cast<ItemA*>(panel.get()));
    EXPECT_FALSE(static_cast<Core::CLKItem*>(panel.get())->GetController());
    EXPECT_FALSE(manager.CreateItem("Unknown"));

    EXPECT_EQ(2, manager.GetImage("logo").image->GetWidth());
    LKImageSlice slice;
    static_cast<CLKResourceProvider&>(manager).GetImage(slice, "logo");
    EXPECT_EQ(2, slice.width);
    EXPECT_EQ("from A", *ReadAll(manager.OpenFile("same.txt")));
    std::unique_ptr<CLKCursor> cursor(manager.GetCursor("/Cursors/c.cur"));
    EXPECT_EQ(1, static_cast<const LKCursor*>(cursor->handle)->picture.hotSpotX);
    LKPoint size;
    int64_t duration = -5;
    manager.GetVideoInfo("v", size, duration);
    EXPECT_EQ(LKPoint(10, 20), size);
    EXPECT_EQ(30, duration);

    manager.PopPackage();
    std::unique_ptr<CLKBaseItem> fromA(manager.CreateItem("Button"));
    EXPECT_TRUE(dynamic_cast<ItemA*>(fromA.get()));
    EXPECT_EQ(1, manager.GetImage("logo").image->GetWidth());
}

TEST_F(PackageManagerTest, LookupsSkipStackNamesWithoutAPackage)
{
    // The stack holds names, so one that was never loaded can be pushed, and lookups have to pass
    // over it.
    manager.PushPackage("Nobody");
    std::unique_ptr<CLKBaseItem> button(manager.CreateItem("Button"));
    EXPECT_TRUE(dynamic_cast<ItemB*>(button.get()));
    manager.RemoveFromStack("A");
    EXPECT_EQ((std::vector<CTString>{"B", "Nobody"}), manager.GetStack());
    EXPECT_EQ("from B", *ReadAll(manager.OpenFile("same.txt")));
    EXPECT_FALSE(manager.OpenFile("none.txt"));
    EXPECT_FALSE(manager.GetCursor("nothing"));
    EXPECT_FALSE(manager.GetImage("nothing").image);

    LKPoint size;
    int64_t duration = 9;
    manager.GetVideoInfo("unknown", size, duration);
    // For an unknown video both outputs are overwritten: the 9 put into duration becomes 0.
    EXPECT_EQ(LKPoint(-1, -1), size);
    EXPECT_EQ(0, duration);
}

TEST_F(PackageManagerTest, SystemCursorNamesAreAnsweredByTheBottomPackage)
{
    // Taking A off and pushing it again turns the stack round and leaves B at the bottom, where
    // cursors are looked up.
    manager.RemoveFromStack("A");
    manager.PushPackage("A");
    std::unique_ptr<CLKCursor> hand(manager.GetCursor("hand"));
    ASSERT_TRUE(hand);
    EXPECT_EQ(LKSystemCursor::Hand, static_cast<const LKCursor*>(hand->handle)->system);
    std::unique_ptr<CLKCursor> file(manager.GetCursor("/Cursors/c.cur"));
    EXPECT_EQ(2, static_cast<const LKCursor*>(file->handle)->picture.hotSpotX);
}

TEST_F(PackageManagerTest, RegistryAndStackChangesAreLogged)
{
    // Made after the fixture's own loading and pushing, which is therefore not among the messages.
    LogCapture log;
    CodePackage c;
    manager.LoadPackage("C", &c);
    // A second load under the same name is logged but does not run Load again.
    manager.LoadPackage("C", &c);
    EXPECT_EQ(1, c.loads);
    EXPECT_TRUE(c.IsLoaded());
    EXPECT_TRUE(manager.IsPackageLoaded("C"));
    EXPECT_EQ(&c, manager.GetPackage("C"));
    manager.PushPackage("C");
    // C is now on the stack twice; RemoveFromStack takes one and leaves the other for PopPackage.
    manager.PushPackage("C");
    manager.RemoveFromStack("C");
    manager.RemoveFromStack("absent");
    EXPECT_EQ((std::vector<CTString>{"A", "B", "C"}), manager.GetStack());
    manager.PopPackage();
    manager.UnloadPackage("C");
    manager.UnloadPackage("never");
    EXPECT_FALSE(c.IsLoaded());
    EXPECT_FALSE(manager.IsPackageLoaded("C"));
    EXPECT_FALSE(manager.GetPackage("C"));

    // RemoveFromStack and the unloading of an unknown name leave no message.
    const std::vector<std::string> expected = {
        "Info | Loading package (C)",
        "Info | Loading package (C)",
        "Debug | Pushing package (C) on stack",
        "Debug | Pushing package (C) on stack",
        "Debug | Popping package (C) off stack",
        "Info | Unloading package (C)",
    };
    EXPECT_EQ(expected, log.Messages());

    manager.PopPackage();
    manager.PopPackage();
    manager.PopPackage();
    EXPECT_TRUE(manager.GetStack().empty());
    // Three pops met two packages, and popping an empty stack logs nothing. The count is 2 and not
    // 8 because Messages() gives only what came since its last call.
    EXPECT_EQ(2u, log.Messages().size());
}

TEST(PackageManagerUnloadAllTest, DeletesEveryRegisteredPackageOnce)
{
    CLKPackageManager manager;
    auto* core = new CLKCorePackage;
    auto* twice = new CLKCorePackage;
    manager.LoadPackage("Core", core);
    // One package under two names must be deleted once; deleting it per name would free it twice.
    manager.LoadPackage("One", twice);
    manager.LoadPackage("Two", twice);
    manager.PushPackage("Core");
    // This item outlives the packages that UnloadAll deletes, so an item must not need its package
    // when it is destroyed.
    std::unique_ptr<CLKBaseItem> item(manager.CreateItem("Item"));
    EXPECT_TRUE(dynamic_cast<Core::CLKItem*>(item.get()));
    for (const char* plain : {"MouseTracker", "Script", "Scrollable"}) {
        EXPECT_TRUE(std::unique_ptr<CLKBaseItem>(manager.CreateItem(plain))) << plain;
    }
    manager.UnloadAll();
    EXPECT_TRUE(manager.GetStack().empty());
    EXPECT_FALSE(manager.IsPackageLoaded("Core"));
    EXPECT_FALSE(manager.CreateItem("Item"));
}

TEST(PackageManagerGlobalTest, TheProcessWideManagerIsTheResourceProvider)
{
    EXPECT_EQ(&GetPackageManager(), &GetPackageManager());
    EXPECT_EQ(static_cast<CLKResourceProvider*>(&GetPackageManager()), LKGetResourceProvider());
}

TEST(PackageManagerThreadTest, ALoaderThreadStacksPackagesWhileTheUiThreadLooksUp)
{
    // The retail loader builds and stacks packages while the UI thread keeps asking for images, items
    // and files; the registry, the stack and the package tables must stay whole.
    TempDir dir;
    const std::string png = MakePng(2, 2, Rgba{1, 2, 3, 255});
    for (int i = 0; i < 4; ++i) {
        dir.Write("P" + std::to_string(i) + "/Images/x" + std::to_string(i) + ".png", png);
    }
    CLKPackageManager manager;
    CLKCorePackage core;
    manager.LoadPackage("Core", &core);
    manager.PushPackage("Core");
    CodePackage shared;
    manager.LoadPackage("Shared", &shared);
    manager.PushPackage("Shared");

    std::atomic<bool> done{false};
    std::atomic<int> rounds{0};
    std::thread loader([&] {
        for (int round = 0; round < 150; ++round) {
            std::vector<std::unique_ptr<CLKGenericPackage>> packages;
            for (int i = 0; i < 4; ++i) {
                packages.push_back(std::make_unique<CLKGenericPackage>());
                packages.back()->SetRootFolder(dir.Str() + "P" + std::to_string(i));
                manager.LoadPackage("P" + std::to_string(i), packages.back().get());
                manager.PushPackage("P" + std::to_string(i));
                // Seven names are rewritten again and again while the other thread asks for the
                // same seven, so the image table changes under the lookups.
                shared.AddImageFromData("s" + std::to_string(round % 7), png);
            }
            // The packages leave the stack and the registry before the vector destroys them at the
            // end of the round; otherwise the manager would keep dangling pointers.
            for (int i = 0; i < 4; ++i) {
                manager.RemoveFromStack("P" + std::to_string(i));
                manager.UnloadPackage("P" + std::to_string(i));
            }
            ++rounds;
        }
        done = true;
    });
    int lookups = 0;
    // The second condition gives at least one pass even if the loader is done before this thread
    // gets here.
    while (!done || lookups == 0) {
        for (int i = 0; i < 7; ++i) {
            // The results go unchecked, since a package may or may not be on the stack at that
            // moment.
            manager.GetImage("s" + std::to_string(i));
            manager.GetImage("Images/x" + std::to_string(i % 4) + ".png");
        }
        std::unique_ptr<CLKBaseItem>(manager.CreateItem("Item"));
        delete manager.OpenFile("Images/x0.png");
        ++lookups;
    }
    // The join must come before the thread object is destroyed, or the program would terminate,
    // and it lets the stack be compared when nothing changes it any more.
    loader.join();
    EXPECT_EQ(150, rounds.load());
    EXPECT_EQ((std::vector<CTString>{"Core", "Shared"}), manager.GetStack());
}

}  // namespace
