// The keypad's events and the keypad text box's entry, on a live graph whose posted events a headless host
// serves.

#include "lumenkraft/core/LKItem.h"
#include "lumenkraft/core/LKItemGraph.h"
#include "lumenkraft/host/LKHeadlessHost.h"
#include "lumenkraft/primitiveitems/LKPropertyHelpers.h"
#include "stall/ui/stall_common/KeypadController.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using StallCommon::CKeypadController;
using StallCommon::CKeypadTextBoxController;

// Separators appear as soon as a group is full, not when the next one starts: three characters
// already give "(abc) " and six give "(abc) def-". Letters in the table show that the formatter
// goes by position alone.
TEST(KeypadTextBoxTest, FormatsTheEntryAsATelephoneNumber)
{
    const std::pair<const char*, const char*> kCases[] = {
        { "", "" },
        { "ab", "ab" },
        { "abc", "(abc) " },
        { "abcd", "(abc) d" },
        { "abcde", "(abc) de" },
        { "abcdef", "(abc) def-" },
        { "abcdefg", "(abc) def-g" },
        { "abcdefghij", "(abc) def-ghij" },
    };
    for (const auto& [digits, shown] : kCases) {
        EXPECT_EQ(CKeypadTextBoxController::FormatPhoneNumber(digits), shown) << digits;
    }
}

// An item with the text box's look properties, each counting as set.
class TextBoxItem : public Core::CLKItem {
public:
    void RegisterProperties(CLKPropertyMap& properties) override
    {
        // Keeps the properties of an ordinary item; the look properties are added to them.
        CLKItem::RegisterProperties(properties);
        // Each property is tied to a member, so what the controller writes can be read directly by
        // the test.
        properties.Add("normal-text", LKMemberProperty<CTString>("normal-text", &text));
        properties.Add("is-error-text", LKMemberProperty<bool>("is-error-text", &errorText));
        properties.Add("is-normal-text", LKMemberProperty<bool>("is-normal-text", &normalText));
        properties.Add("is-error-background", LKMemberProperty<bool>("is-error-background", &errorBackground));
        properties.Add("is-normal-background", LKMemberProperty<bool>("is-normal-background", &normalBackground));
    }
    void ShowError()
    {
        errorText = errorBackground = true;
        normalText = normalBackground = false;
    }
    // All four flags must agree, so a controller that resets only the text or only the background
    // fails the check.
    bool ShowsNormalLook() const { return !errorText && normalText && !errorBackground && normalBackground; }

    // A start value no entry can produce, so seeing it later means that nothing wrote to the box.
    CTString text = "untouched";
    bool errorText = false;
    bool normalText = false;
    bool errorBackground = false;
    bool normalBackground = false;
};

// A keypad of twelve keys that raise "onClicked" as image buttons do, beside a text box, on a screen whose
// posted events run when the test says; the keypad's events are recorded as they are served.
class KeypadTest : public ::testing::Test {
protected:
    // The host is connected before any item joins the graph, and the keys are added before the
    // keypad gets its controller, so they are there when it binds to them.
    void SetUp() override
    {
        m_host.Connect(*m_graph.GetNotificationSink());
        m_screen = new Core::CLKItem;
        m_screen->Initialize();
        m_graph.AddRoot("screen", m_screen);

        m_keypad = new Core::CLKItem;
        m_keypad->Initialize();
        // The ids carry meaning: a digit key's id is the text that "onNumber" delivers.
        for (const char* id : { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "Backspace", "Enter" }) {
            auto* key = new Core::CLKItem;
            key->Initialize();
            key->DeclareEvent("onClicked");
            m_keypad->AddChild(id, key);
        }
        m_keypadController = new CKeypadController;
        m_keypad->SetController(m_keypadController);
        m_screen->AddChild("keypad", m_keypad);

        m_box = new TextBoxItem;
        m_box->Initialize();
        m_boxController = new CKeypadTextBoxController;
        m_box->SetController(m_boxController);
        m_screen->AddChild("box", m_box);

        for (const char* name : { "onNumber", "onBackspace", "onSubmit" }) {
            LKEventDelegate record;
            record.method = [this, name](CLKBaseItem*, const LKEventArgument& argument) { Record(name, argument); };
            m_keypad->SetEventHandler(name, record);
        }
    }
    void TearDown() override
    {
        // Serves what is still queued while the items and the recording handlers exist; only then
        // is the screen removed.
        m_host.RunPosted();
        m_graph.RemoveRoot("screen");
    }

    // The event's name decides the type behind the untyped data pointer, so the casts hold only
    // while the names and the controller's data match. A submit from a keypad linked to m_box
    // gives "onSubmit linked [text]"; with no box it gives "onSubmit unlinked [text]".
    void Record(const std::string& name, const LKEventArgument& argument)
    {
        std::string line = name;
        if (name == "onNumber") {
            line += " " + *static_cast<const CTString*>(argument.data);
        } else if (name == "onSubmit") {
            const auto* box = static_cast<const CKeypadController::SubmitData*>(argument.data);
            line += box->textBox == m_boxController ? " linked" : box->textBox ? " other" : " unlinked";
        } else if (argument.data) {
            line += " with data";
        }
        // A linked box already shows the entry when the event is served.
        m_events.push_back(line + " [" + m_box->text + "]");
    }

    // The controller handles the click before this returns; only the keypad's own events wait for
    // the host. The key must be one of the ids added in SetUp, as the lookup is not checked.
    void Click(const char* key) { m_keypad->FindChild(key)->FireEvent("onClicked", LKEventArgument {}); }

    CLKItemGraph m_graph;
    CLKHeadlessHost m_host;
    Core::CLKItem* m_screen = nullptr;
    Core::CLKItem* m_keypad = nullptr;
    CKeypadController* m_keypadController = nullptr;
    TextBoxItem* m_box = nullptr;
    CKeypadTextBoxController* m_boxController = nullptr;
    std::vector<std::string> m_events;
};

TEST_F(KeypadTest, KeysRaiseTheKeypadsEventsLaterInOrder)
{
    for (const char* key : { "5", "Backspace", "0", "Enter" }) {
        Click(key);
    }
    // Nothing runs inside the click.
    EXPECT_TRUE(m_events.empty());
    // One posted event for each of the four clicks. No box is linked, so its text stays as it was
    // and the submit carries no box.
    EXPECT_EQ(m_host.RunPosted(), 4);
    EXPECT_EQ(m_events, (std::vector<std::string> { "onNumber 5 [untouched]", "onBackspace [untouched]",
                                                    "onNumber 0 [untouched]", "onSubmit unlinked [untouched]" }));
}

TEST_F(KeypadTest, ALinkedBoxTakesTheDigitsAndRefusesAnEleventhWhileEnterLeavesIt)
{
    m_keypadController->SetTextBox(m_boxController);
    for (const char* key : { "5", "5", "5", "1", "2", "3", "4", "5", "6", "7" }) {
        Click(key);
    }
    // Checked before the queue is served: the linked box changes within the click itself.
    EXPECT_EQ(m_box->text, "(555) 123-4567");
    m_box->ShowError();
    Click("8");
    EXPECT_EQ(m_boxController->GetEntry(), "5551234567");
    EXPECT_EQ(m_box->text, "(555) 123-4567");
    // The refused digit still clears the error look.
    EXPECT_TRUE(m_box->ShowsNormalLook());
    m_host.RunPosted();
    // Ten accepted digits and the refused one: the keypad reports a digit whether or not the box
    // takes it.
    ASSERT_EQ(m_events.size(), 11u);
    // Raised when the entry was just "5", but served after all the clicks, so the record shows the
    // complete number.
    EXPECT_EQ(m_events[0], "onNumber 5 [(555) 123-4567]");
    EXPECT_EQ(m_events[10], "onNumber 8 [(555) 123-4567]");
    Click("Enter");
    EXPECT_EQ(m_boxController->GetEntry(), "5551234567");
    Click("Backspace");
    m_host.RunPosted();
    ASSERT_EQ(m_events.size(), 13u);
    // Enter came before Backspace, yet both were still queued when the box lost its last digit, so
    // the submit already sees the shorter text.
    EXPECT_EQ(m_events[11], "onSubmit linked [(555) 123-456]");
    EXPECT_EQ(m_events[12], "onBackspace [(555) 123-456]");
}

TEST_F(KeypadTest, BackspaceOnAnEmptyBoxKeepsItEmptyAndClearsTheErrorLook)
{
    m_keypadController->SetTextBox(m_boxController);
    m_box->ShowError();
    Click("Backspace");
    EXPECT_EQ(m_boxController->GetEntry(), "");
    // Not "untouched": the box is rewritten even though there was nothing to delete.
    EXPECT_EQ(m_box->text, "");
    EXPECT_TRUE(m_box->ShowsNormalLook());
}

TEST_F(KeypadTest, UnhandledEventsPostNothingAndAKeypadWithoutItemStillFeedsItsBox)
{
    for (const char* name : { "onNumber", "onBackspace", "onSubmit" }) {
        // An empty delegate takes the place of the recorder from SetUp, leaving the event without
        // a listener.
        m_keypad->SetEventHandler(name, LKEventDelegate {});
    }
    m_keypadController->SetTextBox(m_boxController);
    Click("4");
    Click("Enter");
    EXPECT_EQ(m_host.PendingPosts(), 0);
    EXPECT_EQ(m_box->text, "4");

    // This controller never gets an item, so its click handlers are called directly. Only the
    // digit handler needs a sender, to learn which key was pressed.
    CKeypadController loose;
    loose.SetTextBox(m_boxController);
    loose.OnDigitClicked(m_keypad->FindChild("2"), LKEventArgument {});
    loose.OnBackspaceClicked(nullptr, LKEventArgument {});
    loose.OnDigitClicked(m_keypad->FindChild("9"), LKEventArgument {});
    loose.OnEnterClicked(nullptr, LKEventArgument {});
    // The entry goes from "4" to "42", back to "4", then to "49"; Enter leaves it alone.
    EXPECT_EQ(m_boxController->GetEntry(), "49");
    EXPECT_EQ(m_host.PendingPosts(), 0);
}

TEST_F(KeypadTest, UnbindingTheKeypadDisconnectsItsKeys)
{
    // The box is linked so that a key still connected would show up as a digit in the entry.
    m_keypadController->SetTextBox(m_boxController);
    m_keypad->SetController(nullptr);
    Click("1");
    EXPECT_EQ(m_boxController->GetEntry(), "");
    // SetUp gave this event a handler, so the check shows that unbinding removes it along with the
    // connections to the keys.
    EXPECT_FALSE(m_keypad->HasEventHandler("onNumber"));
}

}  // namespace
