/*
 * Drives item types defined by script text, from files on disk to finished item trees. A test
 * writes `.ss` scripts into a temporary folder, stacks a package over that folder on top of the
 * core package, and then asks the package manager for an item by the script's file name. Loading
 * and compiling are separate stages: the first item made from a type compiles it, so anything a
 * script refers to has to be resolvable at that moment and not earlier. The package manager is
 * shared by the whole process, so the fixture empties it after each test, and items made by a test
 * must be gone by then. Later tests feed in scripts that are broken, cyclic, too deep or too large
 * and check both the remaining tree and the logged message.
 */
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKProperty.h"
#include "lumenkraft/package/LKCorePackage.h"
#include "lumenkraft/package/LKGenericPackage.h"
#include "lumenkraft/package/LKPackageManager.h"
#include "lumenkraft/package/LKScriptType.h"
#include "lumenkraft/primitiveitems/LKScriptItem.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"
#include "utilities/Stream.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

namespace {

using testing_support::LogCapture;
using testing_support::TempDir;

// An item with a text, as scripts forward to.
class TextItem : public Core::CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override
    {
        // The base registration keeps `width`, `id` and the other item properties usable in
        // scripts next to the added text.
        CLKItem::RegisterProperties(properties);
        // Binds the property to the member, so a value set by a script or through a forwarded
        // property is what a later read returns.
        properties.Add("text", CLKPropertyT<CTString>::NewForMember("text", &m_text));
    }
    CTString m_text;
};

// Makes `Text` creatable from scripts with a plain string behind it. Being stacked above the core
// package, it supplies the type the forwarding tests read back.
class TestPackage : public CLKGenericPackage {
public:
    void RegisterItemTypes() override
    {
        RegisterItemType("Text", LKItemFactory::FromFunction([]() -> CLKBaseItem* { return new TextItem; }));
    }
};

// A package folder per test, loaded and stacked above the core package.
class ScriptTypeTest : public ::testing::Test {
protected:
    // The core package goes in first because packages pushed later sit above it, and scripts need
    // its `Item` type.
    void SetUp() override
    {
        auto* core = new CLKCorePackage;
        GetPackageManager().LoadPackage("Core", core);
        GetPackageManager().PushPackage("Core");
    }
    // Runs after the test's local items have been destroyed, so none of them outlives the package
    // that made it. It also keeps one test's types from being found by the next.
    void TearDown() override { GetPackageManager().UnloadAll(); }

    // Scripts must be on disk before this is called, as the tests here do. The folder's text is
    // joined to the name without a separator, and the name serves both as subfolder and as package
    // name. The caller gets the pointer for inspecting types and must not delete it; the package
    // is given to the manager.
    CLKPackage* Load(const std::string& name, const TempDir& folder)
    {
        auto* package = new TestPackage;
        package->SetRootFolder(folder.Str() + name);
        GetPackageManager().LoadPackage(name, package);
        GetPackageManager().PushPackage(name);
        return package;
    }

    // The caller owns the item. A type that cannot be made gives an empty pointer, which the tests
    // check before using the item.
    std::unique_ptr<CLKBaseItem> Make(const char* type)
    {
        return std::unique_ptr<CLKBaseItem>(GetPackageManager().CreateItem(type));
    }

    // Gives -1 for a missing item as well as for a missing property, so a failed lookup shows up
    // as a wrong number and not as a crash. A width that was never set reads as 0 and stays
    // distinguishable.
    static float Width(const CLKBaseItem* item)
    {
        float width = -1;
        return item && item->GetProperty("width", width) ? width : -1;
    }

    // The fallback has angle brackets so it cannot be confused with the text 'none' that the label
    // script sets itself.
    static CTString Text(const CLKBaseItem* item)
    {
        CTString text = "<none>";
        return item && item->GetProperty("text", text) ? text : CTString("<none>");
    }

    TempDir m_root;
};

TEST_F(ScriptTypeTest, CompilesOnFirstUseAndMakesTheSameChildrenForEveryItem)
{
    // The block carries two valid values and one misspelt, and a width stands outside any block,
    // so each kind of input can be followed into the compiled template.
    m_root.Write("App/Scripts/Button.ss", "Item { width: 10 id: bg widht: 12 }\nwidth: 100\n");
    CLKPackage* package = Load("App", m_root);
    const std::shared_ptr<LKScriptType> type = package->GetScriptType("Button");
    ASSERT_TRUE(type);
    // Loading the package and looking the type up must not compile it.
    EXPECT_FALSE(type->built);

    const auto first = Make("Button");
    ASSERT_TRUE(first);
    EXPECT_TRUE(type->built);
    // The parse tree is dropped once the templates exist; items made afterwards come from the
    // templates alone.
    EXPECT_FALSE(type->parsedTree);
    ASSERT_EQ(type->rootTemplates.size(), 1u);
    const CLKItemTemplate& root = *type->rootTemplates[0];
    EXPECT_EQ(root.GetTypeName(), "Item");
    // The misspelt value and the top-level width are dropped without a word.
    ASSERT_EQ(root.GetSnapshots().size(), 2u);
    // Snapshots keep the order of the script: width first, then id.
    EXPECT_EQ(root.GetSnapshots()[0]->GetName(), "width");
    EXPECT_EQ(root.GetSnapshots()[1]->GetName(), "id");

    const auto second = Make("Button");
    // The second button comes from the already compiled type and must have its own child with the
    // same values, not share or lack one.
    for (const CLKBaseItem* button : { first.get(), second.get() }) {
        ASSERT_TRUE(dynamic_cast<const Core::CLKScriptItem*>(button));
        EXPECT_EQ(button->GetChildCount(), 1);
        EXPECT_EQ(Width(button->FindItem("bg")), 10.0f);
        // Zero and not 100: the width outside the block did not reach the button itself.
        EXPECT_EQ(Width(button), 0.0f);
    }
}

TEST_F(ScriptTypeTest, ForwardsPropertiesToItemsInside)
{
    // `caption` leads to property `text` of the item `label`, while `size` has a path without a
    // dot. The last two lines have an empty alias and an empty path.
    m_root.Write("App/Scripts/Label.ss", "property caption label.text\nproperty size frame\n"
                                         "Text { id: label text: 'none' }\nItem { id: frame }\n"
                                         "property '' a.b\nproperty c ''\n");
    // Uses the forwarded property from another script, so the value has to pass through the inner
    // label's alias while the dialog is being made.
    m_root.Write("App/Scripts/Dialog.ss", "Label { id: title caption: 'Hello' }");
    Load("App", m_root);

    const auto label = Make("Label");
    ASSERT_TRUE(label);
    EXPECT_EQ(Text(label->FindItem("label")), "none");
    EXPECT_TRUE(label->SetProperty("caption", "Changed"));
    // The write on the outer item arrived at the text item inside, replacing the script's own
    // 'none'.
    EXPECT_EQ(Text(label->FindItem("label")), "Changed");

    const auto dialog = Make("Dialog");
    ASSERT_TRUE(dialog);
    // The caption from the dialog wins over the default in the label script, so it is applied
    // after the label's own children have theirs.
    EXPECT_EQ(Text(dialog->FindItem("title.label")), "Hello");

    // A path without "." names both the item and its property; empty ids and paths are ignored.
    const std::shared_ptr<LKScriptType> type = GetPackageManager().GetPackage("App")->GetScriptType("Label");
    // Four `property` lines went in and two remain, in script order.
    ASSERT_EQ(type->forwardedProperties.size(), 2u);
    EXPECT_EQ(type->forwardedProperties[1].alias, "size");
    EXPECT_EQ(type->forwardedProperties[1].itemPath, "frame");
    EXPECT_EQ(type->forwardedProperties[1].propertyName, "frame");
}

TEST_F(ScriptTypeTest, LeavesOutBlocksOfTypesNoPackageMakes)
{
    // The unknown block contains a valid `Item`, which must vanish with its parent and not move up
    // a level.
    m_root.Write("App/Scripts/Panel.ss", "Unknown { id: gone Item { id: inner } }\nItem { id: kept }\n");
    Load("App", m_root);
    const auto panel = Make("Panel");
    ASSERT_TRUE(panel);
    // A count of one shows that neither `gone` nor `inner` was attached; the sibling after the
    // unknown block is unaffected.
    EXPECT_EQ(panel->GetChildCount(), 1);
    EXPECT_TRUE(panel->FindItem("kept"));
}

TEST_F(ScriptTypeTest, TheScriptLoadedLastDefinesTheType)
{
    // Two visible scripts compete for the name `Box`, one of them in a subfolder. The hidden
    // folder and the `.txt` file must not take part.
    m_root.Write("App/Scripts/Box.ss", "Item { id: top }");
    m_root.Write("App/Scripts/sub/Box.ss", "Item { id: nested }");
    m_root.Write("App/Scripts/.hidden/Box.ss", "Item { id: hidden }");
    m_root.Write("App/Scripts/sub/Notes.txt", "Item { id: text }");
    Load("App", m_root);
    const auto box = Make("Box");
    ASSERT_TRUE(box);
    // Finding `nested` settles it: the subfolder's script replaced the one above it, and the
    // hidden one did not replace it in turn.
    EXPECT_TRUE(box->FindItem("nested"));
    EXPECT_FALSE(GetPackageManager().CreateItem("Notes"));
}

TEST_F(ScriptTypeTest, AScriptThatFailsToParseDefinesNoTypeAndIsLogged)
{
    // Capturing starts before loading, because the parse error is reported while the package
    // loads.
    LogCapture log;
    // The first line is valid by itself, yet one bad line discards the whole script and not just
    // the rest of it.
    m_root.Write("App/Scripts/Broken.ss", "Item { id: fine }\nItem = 3\n");
    Load("App", m_root);
    EXPECT_FALSE(GetPackageManager().CreateItem("Broken"));
    EXPECT_TRUE(log.Has("Script type (Broken) not loaded: Unknown identifier '' on line 2, expected ':' or '{' (Item)"))
        << log.Text();
}

TEST_F(ScriptTypeTest, ResolvesTypesOfPackagesStackedLater)
{
    TempDir other;
    // `Screen` names a type from a package that is pushed after its own. This works because
    // compilation waits for the first `Make`, when both packages are on the stack.
    m_root.Write("App/Scripts/Screen.ss", "Widget { id: w }");
    other.Write("Widgets/Scripts/Widget.ss", "Item { id: part width: 3 }");
    Load("App", m_root);
    Load("Widgets", other);
    const auto screen = Make("Screen");
    ASSERT_TRUE(screen);
    // The path goes through the widget into its part, so the type was resolved and also expanded.
    EXPECT_EQ(Width(screen->FindItem("w.part")), 3.0f);
}

// Scripts come with downloaded content: a type inside itself, directly or through another type, is
// logged and left out instead of compiling without end.
TEST_F(ScriptTypeTest, ATypeThatContainsItselfIsLeftOut)
{
    LogCapture log;
    // The repeated type sits one level down, inside `a`, so the check has to look through
    // enclosing blocks and not just at root level.
    m_root.Write("App/Scripts/Loop.ss", "Item { id: a Loop { id: again } }");
    m_root.Write("App/Scripts/Ping.ss", "Pong { id: pong }");
    m_root.Write("App/Scripts/Pong.ss", "Item { id: ball } Ping { id: ping }");
    Load("App", m_root);

    // The type is still usable: `a` remains and only the repeated `Loop` inside it is missing.
    const auto loop = Make("Loop");
    ASSERT_TRUE(loop);
    EXPECT_TRUE(loop->FindItem("a"));
    EXPECT_FALSE(loop->FindItem("a.again"));
    EXPECT_TRUE(log.Has("Script type (Loop) contains itself, left out")) << log.Text();

    const auto ping = Make("Ping");
    ASSERT_TRUE(ping);
    // Starting from `Ping`, expansion enters `Pong`, keeps its ball and stops where `Ping` would
    // come up again. The log therefore names `Ping`, the type that would have repeated.
    EXPECT_TRUE(ping->FindItem("pong.ball"));
    EXPECT_FALSE(ping->FindItem("pong.ping"));
    EXPECT_TRUE(log.Has("Script type (Ping) contains itself, left out")) << log.Text();
}

// A type replaced after another was compiled against it can close a cycle that no compilation sees.
TEST_F(ScriptTypeTest, ACycleClosedByAReplacedTypeIsLeftOut)
{
    LogCapture log;
    m_root.Write("App/Scripts/Outer.ss", "Inner { id: inner }");
    m_root.Write("App/Scripts/Inner.ss", "Item { id: leaf }");
    CLKPackage* package = Load("App", m_root);
    // Compiles `Outer` against the harmless `Inner`. Without this step the later replacement would
    // be seen during compilation and the test would cover the ordinary cycle again.
    ASSERT_TRUE(Make("Outer"));

    // With this text `Inner` holds `Outer`, which already holds `Inner`.
    const std::string replaced = "Outer { id: outer }";
    auto* data = new uint8_t[replaced.size()];
    std::memcpy(data, replaced.data(), replaced.size());
    CMemoryStream stream(data, static_cast<int>(replaced.size()), 16);
    package->LoadScriptFile("Inner", stream);

    // The second pass starts from types the first has already compiled, so the cycle has to be
    // caught while items are made, each time.
    for (int pass = 0; pass < 2; ++pass) {
        const auto outer = Make("Outer");
        ASSERT_TRUE(outer);
        ASSERT_TRUE(outer->FindItem("inner"));
        EXPECT_EQ(outer->FindItem("inner")->GetChildCount(), 0);
    }
    EXPECT_TRUE(log.Has("Script type (Outer) contains itself, left out")) << log.Text();
    // The cycle must be recognised as a cycle; running on until the depth limit would also end it,
    // but with the wrong message and many useless items.
    EXPECT_FALSE(log.Has("nested deeper")) << log.Text();
}

// Each script keeps within the parser's nesting limit, but types nest through one another without one.
TEST_F(ScriptTypeTest, NestingThroughTypesStopsAtTheLimit)
{
    LogCapture log;
    // Builds a chain a little longer than the limit: `T0` holds `T1`, and so on, down to a plain
    // item. Each script is only one block deep.
    const int types = CLKScriptNesting::kMaxLevels + 5;
    for (int index = 0; index < types; ++index) {
        m_root.Write("App/Scripts/T" + std::to_string(index) + ".ss", "T" + std::to_string(index + 1) + " { id: c }");
    }
    m_root.Write("App/Scripts/T" + std::to_string(types) + ".ss", "Item { id: leaf }");
    Load("App", m_root);

    const auto top = Make("T0");
    ASSERT_TRUE(top);
    int depth = 0;
    // Follows the first child down; every type in the chain holds one block, so no branch is
    // missed.
    for (const CLKBaseItem* item = top.get(); item->GetChildCount() > 0; item = item->GetChildAt(0)) {
        ++depth;
    }
    EXPECT_LE(depth, CLKScriptNesting::kMaxLevels);
    // The lower bound catches a limit that cuts in far too early. It is loose, so the test does
    // not depend on exactly how levels are counted.
    EXPECT_GT(depth, CLKScriptNesting::kMaxLevels / 2);
    EXPECT_TRUE(log.Has("Script items nested deeper than")) << log.Text();
}

// A few lines nesting types ten at a time grow exponentially: past the cap the type is left out.
TEST_F(ScriptTypeTest, ATypeThatExpandsToTooManyItemsIsLeftOutAndLogged)
{
    LogCapture log;
    // Writes ten blocks of the given type with ids `c0` to `c9`.
    const auto tenOf = [](const std::string& type) {
        std::string text;
        for (int i = 0; i < 10; ++i) {
            text += type + " { id: c" + std::to_string(i) + " } ";
        }
        return text;
    };
    m_root.Write("App/Scripts/L0.ss", "Item { id: leaf }");
    // Counting the item itself, `L0` makes 2 items, `L1` 1 + 10 × 2 = 21, `L2` 211 and `L3` 2111.
    // `Top` comes to 21111, although no script holds more than ten blocks.
    for (int level = 1; level <= 3; ++level) {
        m_root.Write("App/Scripts/L" + std::to_string(level) + ".ss", tenOf("L" + std::to_string(level - 1)));
    }
    // Ten of a type of 2111 items: past the cap only together.
    m_root.Write("App/Scripts/Top.ss", tenOf("L3"));
    std::string flat;
    // The inclusive bound gives one block more than the cap, so a single script exceeds it without
    // any nesting.
    for (int i = 0; i <= CLKTemplateBudget::kMaxTemplates; ++i) {
        flat += "Item { id: i } ";
    }
    m_root.Write("App/Scripts/Flat.ss", flat);
    CLKPackage* package = Load("App", m_root);

    EXPECT_FALSE(Make("Top"));
    EXPECT_TRUE(log.Has("Script type (Top) makes more than 20000 items, left out")) << log.Text();
    // The refusal is stored on the type, apart from the log message.
    EXPECT_TRUE(package->GetScriptType("Top")->refused);
    // The types inside it are not to blame and are made on their own.
    const auto alone = Make("L3");
    ASSERT_TRUE(alone);
    // The last branch at each level exists, so `L3` was expanded completely and not cut short.
    EXPECT_TRUE(alone->FindItem("c9.c9.c9.leaf"));

    EXPECT_FALSE(Make("Flat"));
    EXPECT_TRUE(log.Has("Script type (Flat) holds more than 20000 items, left out")) << log.Text();
    // A script too large by itself keeps no partial templates, and it is logged with "holds" where
    // the nested case says "makes".
    EXPECT_TRUE(package->GetScriptType("Flat")->rootTemplates.empty());
}

TEST_F(ScriptTypeTest, FontSizesFromScriptsAreClampedToASaneRange)
{
    m_root.Write("Fonts/Scripts/Huge.ss", "Text { id: huge font-size: 900000 } Text { id: negative font-size: -40 }");
    // A plain generic package is used here because `TestPackage` would put its own `Text`, which
    // adds only a text property, above the one that has a font size.
    auto* package = new CLKGenericPackage;
    package->SetRootFolder(m_root.Str() + "Fonts");
    GetPackageManager().LoadPackage("Fonts", package);
    GetPackageManager().PushPackage("Fonts");
    const auto item = Make("Huge");
    ASSERT_TRUE(item);
    float size = -1;
    ASSERT_TRUE(item->FindItem("huge")->GetProperty("font-size", size));
    // 900000 is brought down to the upper limit, and below, -40 is raised to 0; neither item is
    // rejected.
    EXPECT_EQ(size, 1000.0f);
    ASSERT_TRUE(item->FindItem("negative")->GetProperty("font-size", size));
    EXPECT_EQ(size, 0.0f);
}

}  // namespace
