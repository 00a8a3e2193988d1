/*
 * Sends host commands from an item and checks what the headless host does with them. A command
 * travels from the item through the graph's notification sink to the host, which fills in the
 * record it was given or keeps its own state for the test to read. Sent commands are answered
 * before the call returns; posted ones wait for RunPosted. Menu choices, timer ticks and text
 * measures come from the test itself, so no window, clock or font is needed.
 */
#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/core/LKNotification.h"
#include "lumenkraft/host/LKHeadlessHost.h"

#include <gtest/gtest.h>

namespace {

// Target for the bound menu and timer callbacks. Bindings hold its address, so it has to outlive
// each call made through them.
class Receiver {
public:
    void Picked(int number) { picks.push_back(number); }
    void Tick() { ++ticks; }
    std::vector<int> picks;
    int ticks = 0;
};

// Answers every measure with figures made from the text's length.
class LengthMeasurer : public ILKTextMeasurer {
public:
    // Sets the descent alone; a font of size 20 gives 5.
    void MeasureFont(const LKFont& font, LKFontMetricsRecord& metrics) override { metrics.descent = font.size / 4; }
    LKPoint MeasureText(const LKFont& font, const std::string& text) override
    {
        return LKPoint(static_cast<float>(text.size()), font.size);
    }
    // The factors 3 and 5 differ from the plain length used by MeasureText, so a command answered
    // by the wrong method gives a wrong figure.
    void MeasureABCWidth(LKABCWidthsRecord& record) override { record.width = 3.0f * record.length; }
    void MeasureDirectWriteWidth(LKDirectWriteMetricsRecord& record) override
    {
        // The length is counted from the text itself: "abc" gives 5 * 3 = 15.
        record.width = 5.0f * static_cast<float>(std::string(record.text).size());
    }
};

class HeadlessHostTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The item's notifications reach the host through this sink, so the connection has to
        // stand before a test sends anything.
        m_host.Connect(*m_graph.GetNotificationSink());
        m_item = new Core::CLKItem;
        m_item->Initialize();
        m_item->SetFrame(LKRect(10, 20, 100, 50));
        m_graph.AddRoot("root", m_item);
    }
    // Runs while the graph and the host are both still alive, as the members are destroyed after
    // it.
    void TearDown() override { m_graph.RemoveRoot("root"); }

    CLKItemGraph m_graph;
    // Declared after the graph and so destroyed before it: the host never outlives the graph whose
    // sink it is connected to.
    CLKHeadlessHost m_host;
    Core::CLKItem* m_item = nullptr;
};

TEST_F(HeadlessHostTest, ChoosingAMenuCommandCallsItsActionWithItsNumberAmongTheCommands)
{
    Receiver receiver;
    LKMenuRecord menu;
    // Two kinds of entry alternate, so the second command's place in the list differs from its
    // number among the commands. All entries share one action, and the number it receives tells
    // which was chosen.
    for (int kind : { 0, 1, 0, 1 }) {
        LKMenuEntry entry;
        entry.kind = kind;
        entry.action = LKMenuAction::Bind(&receiver, &Receiver::Picked);
        menu.entries.push_back(entry);
    }
    m_host.SetMenuChoice(1);
    m_item->SendNotification(LKHostCommands::kShowMenu, LKHostCommands::kMenuClass, &menu);
    EXPECT_EQ(receiver.picks, std::vector<int>({ 1 }));

    // The choice is used once: the next menu is dismissed and calls nothing.
    m_item->SendNotification(LKHostCommands::kShowMenu, LKHostCommands::kMenuClass, &menu);
    EXPECT_EQ(receiver.picks, std::vector<int>({ 1 }));
    // A dismissed menu counts as shown too.
    EXPECT_EQ(m_host.GetMenuCount(), 2);
    EXPECT_EQ(m_host.GetLastMenu().entries.size(), 4u);
}

TEST_F(HeadlessHostTest, EveryMeasuringCommandIsAnsweredByTheMeasurerAndNoneWithout)
{
    LengthMeasurer measurer;
    // The pass without a measurer comes first. The records are made anew in each pass, so figures
    // from one cannot leak into the other, and an unanswered record keeps its zeros.
    for (ILKTextMeasurer* used : { static_cast<ILKTextMeasurer*>(nullptr), static_cast<ILKTextMeasurer*>(&measurer) }) {
        SCOPED_TRACE(used ? "measurer" : "none");
        m_host.SetTextMeasurer(used);
        LKTextExtentRecord extent;
        extent.font.size = 20;
        extent.text = "abcd";
        extent.length = 4;
        m_item->SendNotification(LKHostCommands::kGetTextExtent, LKHostCommands::kTextExtentClass, &extent);
        LKABCWidthsRecord abc;
        abc.text = "ab";
        abc.length = 2;
        m_item->SendNotification(LKHostCommands::kGetCharABCWidths, "LKABCWidths", &abc);
        LKDirectWriteMetricsRecord directWrite;
        directWrite.text = "abc";
        m_item->SendNotification(LKHostCommands::kGetDirectWriteMetrics, LKHostCommands::kDirectWriteMetricsClass,
                                 &directWrite);
        // With the measurer, the four letters of "abcd" give the width 4 and the font size gives
        // the height 20. The two letters of "ab" give 3 * 2 = 6.
        EXPECT_EQ(extent.width, used ? 4 : 0);
        EXPECT_EQ(extent.height, used ? 20 : 0);
        EXPECT_EQ(extent.metrics.descent, used ? 5 : 0);
        EXPECT_EQ(abc.width, used ? 6 : 0);
        EXPECT_EQ(directWrite.width, used ? 15 : 0);
    }
}

TEST_F(HeadlessHostTest, ClipboardReadWithoutTextAnswersTypeNoneAndKeepsTheText)
{
    LKClipboardRecord read;
    read.type = LKClipboardRecord::kText;
    read.text = "kept";
    // Nothing has been copied yet. The host reports that through the type and leaves the caller's
    // text alone, so a caller must look at the type before using the text.
    m_item->SendNotification(LKHostCommands::kGetClipboard, LKHostCommands::kClipboardClass, &read);
    EXPECT_EQ(read.type, LKClipboardRecord::kNone);
    EXPECT_EQ(read.text, "kept");

    LKClipboardRecord write;
    write.type = LKClipboardRecord::kText;
    write.text = "copied";
    m_item->SendNotification(LKHostCommands::kSetClipboard, LKHostCommands::kClipboardClass, &write);
    LKClipboardRecord type;
    m_item->SendNotification(LKHostCommands::kGetClipboardType, LKHostCommands::kClipboardClass, &type);
    EXPECT_EQ(type.type, LKClipboardRecord::kText);
    // The failed read left kNone here, so the wanted type has to be set again before the record is
    // reused.
    read.type = LKClipboardRecord::kText;
    m_item->SendNotification(LKHostCommands::kGetClipboard, LKHostCommands::kClipboardClass, &read);
    EXPECT_EQ(read.text, "copied");

    // Type none empties it.
    write.type = LKClipboardRecord::kNone;
    // The record still holds "copied", but the type decides: the text is ignored and the clipboard
    // is emptied.
    m_item->SendNotification(LKHostCommands::kSetClipboard, LKHostCommands::kClipboardClass, &write);
    EXPECT_FALSE(m_host.HasClipboardText());
}

TEST_F(HeadlessHostTest, CaretIsPlacedInRootCoordinatesAndHidden)
{
    LKCaretRecord caret;
    caret.position = LKPoint(5, 6);
    caret.width = 2;
    caret.height = 14;
    m_item->SendNotification(LKHostCommands::kShowCaret, LKHostCommands::kCaretClass, &caret);
    EXPECT_TRUE(m_host.GetCaret().shown);
    // The item's frame starts at (10, 20), so its own point (5, 6) becomes (15, 26). The later
    // move to (30, 6) gives (40, 26) in the same way.
    EXPECT_EQ(m_host.GetCaret().position, LKPoint(15, 26));
    EXPECT_EQ(m_host.GetCaret().height, 14);
    caret.position = LKPoint(30, 6);
    m_item->SendNotification(LKHostCommands::kSetCaretPos, LKHostCommands::kCaretClass, &caret);
    EXPECT_EQ(m_host.GetCaret().position, LKPoint(40, 26));
    // Hiding needs no record, so both the class name and the data are left out.
    m_item->SendNotification(LKHostCommands::kHideCaret, "", nullptr);
    EXPECT_FALSE(m_host.GetCaret().shown);
}

TEST_F(HeadlessHostTest, TimersFireUntilKilledAndUnknownNamesDoNothing)
{
    Receiver receiver;
    LKTimerRecord timer;
    timer.name = "blink";
    timer.interval = 500;
    timer.callback = LKTimerCallback::Bind(&receiver, &Receiver::Tick);
    m_item->SendNotification(LKHostCommands::kStartTimer, "", &timer);
    // The test fires the timer by hand; the interval of 500 is merely remembered, and nothing
    // waits for it.
    EXPECT_TRUE(m_host.FireTimer("blink"));
    EXPECT_EQ(receiver.ticks, 1);
    EXPECT_EQ(m_host.GetTimerInterval("blink"), 500);

    LKTimerRecord other;
    other.name = "never";
    // Timers are matched by name, so killing one that was never started must leave "blink"
    // running.
    m_item->SendNotification(LKHostCommands::kKillTimer, "", &other);
    EXPECT_TRUE(m_host.IsTimerRunning("blink"));
    m_item->SendNotification(LKHostCommands::kKillTimer, "", &timer);
    EXPECT_FALSE(m_host.FireTimer("blink"));
    EXPECT_EQ(receiver.ticks, 1);
}

// Posted records wait for the message loop; every record is released once, an unknown command too.
TEST_F(HeadlessHostTest, PostedNotificationsRunLaterAndEveryRecordIsReleased)
{
    // Static so that the release function can count without capturing anything. Such a variable
    // keeps its value between runs of the test in one process, hence the reset below.
    static int released = 0;
    released = 0;
    const LKReleaseDelegate release { nullptr, [](void*, void* data) {
                                         ++released;
                                         delete static_cast<LKClipboardRecord*>(data);
                                     } };
    auto* record = new LKClipboardRecord;
    record->type = LKClipboardRecord::kText;
    record->text = "later";
    // The record now belongs to the post, and the release function deletes it. Deleting it here as
    // well would free it twice.
    m_item->PostNotification(LKHostCommands::kSetClipboard, LKHostCommands::kClipboardClass, record, release);
    m_item->PostNotification("NOSUCHCOMMAND", "", new LKClipboardRecord, release);
    EXPECT_FALSE(m_host.HasClipboardText());
    EXPECT_EQ(m_host.PendingPosts(), 2);
    // The unknown command counts as run although it has no effect; otherwise its record would stay
    // behind.
    EXPECT_EQ(m_host.RunPosted(), 2);
    EXPECT_EQ(m_host.GetClipboardText(), "later");
    EXPECT_EQ(released, 2);
}

TEST_F(HeadlessHostTest, RecordsPostedByAnItemThatWentAwayAreReleasedUnserved)
{
    static int released = 0;
    released = 0;
    auto* item = new Core::CLKItem;
    item->Initialize();
    m_item->AddChild("gone", item);
    Receiver receiver;
    auto* menu = new LKMenuRecord;
    LKMenuEntry entry;
    entry.action = LKMenuAction::Bind(&receiver, &Receiver::Picked);
    menu->entries.push_back(entry);
    item->PostNotification(LKHostCommands::kShowMenu, LKHostCommands::kMenuClass, menu,
                           LKReleaseDelegate { nullptr, [](void*, void* data) {
                                                  ++released;
                                                  delete static_cast<LKMenuRecord*>(data);
                                              } });
    item->PostNotification(LKHostCommands::kShowCaret, LKHostCommands::kCaretClass, new LKCaretRecord,
                           LKReleaseDelegate { nullptr, [](void*, void* data) {
                                                  ++released;
                                                  delete static_cast<LKCaretRecord*>(data);
                                              } });
    // With a choice ready, a menu served by mistake would call the receiver and show up in its
    // picks.
    m_host.SetMenuChoice(0);
    // The sender goes while both of its posts still wait. Their records must not be served on its
    // behalf, yet still have to be released, so RunPosted counts two and the host's state stays
    // untouched.
    m_item->DeleteChild(item);

    EXPECT_EQ(m_host.RunPosted(), 2);
    EXPECT_EQ(released, 2);
    EXPECT_EQ(m_host.GetMenuCount(), 0);
    EXPECT_TRUE(receiver.picks.empty());
    EXPECT_FALSE(m_host.GetCaret().shown);

    // A sender that lives is served as before.
    m_item->PostNotification(
        LKHostCommands::kShowCaret, LKHostCommands::kCaretClass, new LKCaretRecord,
        LKReleaseDelegate { nullptr, [](void*, void* data) { delete static_cast<LKCaretRecord*>(data); } });
    // This shows that the posts above were dropped because their sender was gone, not because
    // posted carets are ignored.
    m_host.RunPosted();
    EXPECT_TRUE(m_host.GetCaret().shown);
}

}  // namespace
