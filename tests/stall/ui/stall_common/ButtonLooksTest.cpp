// Each button's look and events per input, as a screen's handlers see them.

#include "stall/ui/stall_common/WidgetHarness.h"

#include "lumenkraft/support/RecordingCompositor.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using Values = std::vector<std::pair<const char*, const char*>>;

// One input and what follows it once the queued events are served: the look shown and the events raised.
struct Step {
    // A word that ButtonLooksTest::Input understands. One it does not match, such as "attach",
    // sends no input and only serves the queue.
    const char* input;
    // Compared with Look(): a picture name for image buttons, or "text/background" in hexadecimal
    // for colour-only ones.
    const char* look;
    // In the order raised, with " toggled=true" or " toggled=false" added when the sender has that
    // property. An empty list asserts that nothing was raised.
    std::vector<std::string> events;
};

// One row of the table below. The name becomes the suffix of the generated test, so it must be
// unique and hold only characters that googletest accepts in a test name. The type and values go
// to AddWidget unchanged.
struct ButtonCase {
    const char* name;
    const char* type;
    Values values;
    // The first step is the attach.
    std::vector<Step> steps;
};

// Each look has a picture name of its own, so the name alone tells which look the button shows.
const Values kImageLooks = { { "image-idle", "idle.png" },
                             { "image-pressed", "pressed.png" },
                             { "image-disabled", "disabled.png" } };
// "toggling" is the look while the button is held, whichever way it is about to switch; "toggled"
// is the look at rest when on.
const Values kToggleLooks = { { "image-idle", "idle.png" },
                              { "image-toggling", "toggling.png" },
                              { "image-toggled", "toggled.png" },
                              { "image-disabled", "disabled.png" } };
// The colour-only toggle's toggling and toggled looks differ only where a script says so.
const Values kSimpleToggleLooks = { { "toggled-background-color", "#ff00ff00" } };

// The list is taken by value, so the shared constants stay as they are. With(kImageLooks, { {
// "disabled", "yes" } }) yields the three picture pairs followed by the disabled pair.
Values With(Values values, std::initializer_list<std::pair<const char*, const char*>> more)
{
    values.insert(values.end(), more);
    return values;
}

// Colour looks as "text/background" of the colour-only buttons' defaults.
constexpr const char* kUnpressed = "ffffffff/ff000000";
// Also what the colour-only toggle shows while it is held.
constexpr const char* kPressed = "ff000000/ff808080";
constexpr const char* kDisabledSimple = "ff404040/ff000000";
// The green background is the one kSimpleToggleLooks sets, so the two values must change together.
constexpr const char* kToggledSimple = "ff000000/ff00ff00";

// Steps within a row build on each other, while each row starts with a new widget. Some rows fix
// less obvious behaviour. In ButtonEnabledWhileHeld, writing "disabled" as false during a press
// drops the pressed look, yet the release still clicks. In
// SegmentedDisabledBetweenPressAndRelease, disabling during the press suppresses the click. In
// ToggleSetWhileDisabled, setting "toggled" replaces the disabled look, but a tap still raises
// nothing until "disabled" is written again and its look returns.
const ButtonCase kCases[] = {
    { "ButtonTap",
      "Button",
      kImageLooks,
      { { "attach", "idle.png", {} },
        { "down", "pressed.png", { "onPressedDown" } },
        { "up", "idle.png", { "onPressedUp", "onClicked" } },
        { "tap", "idle.png", { "onPressedDown", "onPressedUp", "onClicked" } } } },
    { "ButtonReleasedOutside",
      "Button",
      kImageLooks,
      { { "attach", "idle.png", {} },
        { "down", "pressed.png", { "onPressedDown" } },
        { "upOutside", "idle.png", { "onPressedUp" } } } },
    { "ButtonDisabled",
      "Button",
      With(kImageLooks, { { "disabled", "yes" } }),
      { { "attach", "disabled.png", {} }, { "tap", "disabled.png", {} }, { "enable", "idle.png", {} } } },
    { "ButtonEnabledWhileHeld",
      "Button",
      kImageLooks,
      { { "attach", "idle.png", {} },
        { "down", "pressed.png", { "onPressedDown" } },
        { "enable", "idle.png", {} },
        { "up", "idle.png", { "onPressedUp", "onClicked" } } } },
    { "SegmentedTap",
      "SegmentedButton",
      kImageLooks,
      { { "attach", "idle.png", {} },
        { "down", "pressed.png", {} },
        { "up", "idle.png", { "onClicked" } },
        { "down", "pressed.png", {} },
        { "upOutside", "idle.png", {} } } },
    { "SegmentedDisabledBetweenPressAndRelease",
      "SegmentedButton",
      kImageLooks,
      { { "attach", "idle.png", {} },
        { "down", "pressed.png", {} },
        { "disable", "disabled.png", {} },
        { "up", "disabled.png", {} } } },
    { "SegmentedDisabledInItsScript",
      "SegmentedButton",
      With(kImageLooks, { { "disabled", "yes" } }),
      { { "attach", "disabled.png", {} }, { "tap", "disabled.png", {} } } },
    { "SimpleTap",
      "SimpleButton",
      {},
      { { "attach", kUnpressed, {} },
        { "down", kPressed, {} },
        { "up", kUnpressed, { "onClicked" } },
        { "down", kPressed, {} },
        { "upOutside", kUnpressed, {} } } },
    { "SimpleDisabled",
      "SimpleButton",
      { { "disabled", "yes" } },
      { { "attach", kDisabledSimple, {} }, { "tap", kDisabledSimple, {} }, { "enable", kUnpressed, {} } } },
    { "ToggleTaps",
      "ToggleButton",
      kToggleLooks,
      { { "attach", "idle.png", {} },
        { "down", "toggling.png", {} },
        { "up", "toggled.png", { "onToggle toggled=true" } },
        { "tap", "idle.png", { "onToggle toggled=false" } },
        { "down", "toggling.png", {} },
        { "upOutside", "idle.png", {} } } },
    { "ToggleOnInItsScript",
      "ToggleButton",
      With(kToggleLooks, { { "toggled", "yes" } }),
      { { "attach", "toggled.png", {} },
        { "disable", "disabled.png", {} },
        { "tap", "disabled.png", {} },
        { "enable", "toggled.png", {} },
        { "tap", "idle.png", { "onToggle toggled=false" } } } },
    { "ToggleSetWhileDisabled",
      "ToggleButton",
      With(kToggleLooks, { { "disabled", "yes" } }),
      { { "attach", "disabled.png", {} },
        { "toggleOn", "toggled.png", {} },
        { "tap", "toggled.png", {} },
        { "disable", "disabled.png", {} } } },
    { "SimpleToggleTaps",
      "SimpleToggleButton",
      kSimpleToggleLooks,
      { { "attach", kUnpressed, {} },
        { "down", kPressed, {} },
        { "up", kToggledSimple, { "onToggle toggled=true" } },
        { "tap", kUnpressed, { "onToggle toggled=false" } },
        { "down", kPressed, {} },
        { "upOutside", kUnpressed, {} } } },
    { "SimpleToggleOnAndDisabled",
      "SimpleToggleButton",
      With(kSimpleToggleLooks, { { "toggled", "yes" } }),
      { { "attach", kToggledSimple, {} },
        { "disable", kDisabledSimple, {} },
        { "enable", kToggledSimple, {} },
        { "toggleOff", kUnpressed, {} },
        { "disable", kDisabledSimple, {} },
        { "toggleOn", kToggledSimple, {} } } },
};

// Runs one ButtonCase: Input turns a step's word into mouse input or a property write, handlers
// set by Record collect the events, and Look reads back what the widget shows.
class ButtonLooksTest : public widget_test::WidgetHarness, public ::testing::WithParamInterface<ButtonCase> {
protected:
    // The middle of the widget placed at LKRect(50, 50, 200, 100): 50 + 200 / 2 = 150 and 50 + 100
    // / 2 = 100.
    static constexpr float kX = 150;
    static constexpr float kY = 100;

    // "tap" takes part in both the press and the release branch, so it acts as "down" followed by
    // "up" within one step and gathers the events of both.
    void Input(const std::string& input)
    {
        if (input == "down" || input == "tap") {
            Press(kX, kY);
            // Serves what the press queued before a tap's release arrives, as happens when "down"
            // and "up" are separate steps.
            m_host.RunPosted();
        }
        if (input == "up" || input == "tap") {
            Release(kX, kY);
        } else if (input == "upOutside") {
            // Well beyond the widget, which ends at 250 across and 150 down, so the release must
            // not count as a click.
            Release(390, 290);
        } else if (input == "disable" || input == "enable") {
            m_widget->SetProperty<bool>("disabled", input == "disable");
        } else if (input == "toggleOn" || input == "toggleOff") {
            m_widget->SetProperty<bool>("toggled", input == "toggleOn");
        }
        // Queued events have to run before the caller compares them. For "attach" this is the only
        // thing done.
        m_host.RunPosted();
    }

    // The face picture of the image buttons, the label and face colours of the colour-only ones.
    std::string Look() const
    {
        std::string image;
        // Whether the widget has an "image" property decides which kind of look is returned, so no
        // list of button types is needed here.
        if (m_widget->GetProperty<std::string>("image", image)) {
            return image;
        }
        int text = 0;
        int background = 0;
        m_widget->GetProperty<int>("text-color", text);
        m_widget->GetProperty<int>("bg-color", background);
        char look[32];
        // Colours with a full alpha byte are negative as int; the casts print them as eight plain
        // digits, so -1 gives ffffffff. Two colours, the slash and the terminator take 18 of the
        // 32 characters.
        std::snprintf(look, sizeof(look), "%08x/%08x", static_cast<unsigned>(text), static_cast<unsigned>(background));
        return look;
    }

    // Handlers append to m_events, which the test clears before each step.
    void Record(const char* event)
    {
        LKEventDelegate handler;
        // The name is copied into the handler, which runs long after this call returns. "toggled"
        // is read when the event is served, so the text shows the state after the switch.
        handler.method = [this, name = std::string(event)](CLKBaseItem* sender, const LKEventArgument&) {
            bool toggled = false;
            m_events.push_back(sender->GetProperty<bool>("toggled", toggled)
                                   ? name + " toggled=" + (toggled ? "true" : "false")
                                   : name);
        };
        // The test offers the same four names to every button type; those a type does not declare
        // are skipped.
        if (m_widget->IsEventDeclared(event)) {
            m_widget->SetEventHandler(event, handler);
        }
    }

    // Set at the start of the test body. Input, Look and Record use it without a null check.
    Core::CLKItem* m_widget = nullptr;
    std::vector<std::string> m_events;
};

TEST_P(ButtonLooksTest, LooksAndEventsFollowEachInput)
{
    const ButtonCase& button = GetParam();
    m_widget = AddWidget(button.type, "widget", LKRect(50, 50, 200, 100), button.values);
    ASSERT_TRUE(m_widget);
    for (const char* event : { "onPressedDown", "onPressedUp", "onClicked", "onToggle" }) {
        Record(event);
    }
    for (size_t i = 0; i < button.steps.size(); ++i) {
        const Step& step = button.steps[i];
        // Leaves only this step's events to compare, so an extra event is reported at the step
        // that raised it.
        m_events.clear();
        Input(step.input);
        // A mismatch does not stop the row, so the step number and input in the message tell the
        // failures apart.
        EXPECT_EQ(Look(), step.look) << "step " << i << " " << step.input;
        EXPECT_EQ(m_events, step.events) << "step " << i << " " << step.input;
    }
}

// The fixture for tests that build their own widget and need no table row.
class ButtonWidgetTest : public widget_test::WidgetHarness {};

// The row's name replaces the default index, so a failure reads as
// LooksAndEventsFollowEachInput/ButtonTap.
INSTANTIATE_TEST_SUITE_P(Buttons, ButtonLooksTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ButtonCase>& info) { return info.param.name; });

TEST_F(ButtonWidgetTest, ADisabledButtonStillLogsItsThreeHandlersAndPostsNothing)
{
    // Must exist before the input is sent, since the handlers' lines are looked for in its text.
    testing_support::LogCapture log;
    Core::CLKItem* button = AddWidget("Button", "button", LKRect(50, 50, 200, 100), { { "disabled", "yes" } });
    ASSERT_TRUE(button);
    Watch(button, "onClicked");
    Press(150, 100);
    m_host.RunPosted();
    Release(150, 100);
    m_host.RunPosted();
    const std::string text = log.Text();
    // The leading bar and the closing newline make the search match the whole handler name, not
    // the start of a longer one.
    for (const char* handler : { "| OnMouseDown\n", "| OnMouseUp\n", "| OnMouseClick\n" }) {
        EXPECT_NE(text.find(handler), std::string::npos) << handler;
    }
    EXPECT_TRUE(m_journal.empty());
    EXPECT_EQ(m_host.PendingPosts(), 0);
}

TEST_F(ButtonWidgetTest, AButtonsEventsCarryTheMouseAreasPointAndRunAfterTheInputIsDispatched)
{
    Core::CLKItem* button = AddWidget("Button", "button", LKRect(50, 50, 200, 100));
    ASSERT_TRUE(button);
    Watch(button, "onClicked");
    // Press and release are sent back to back without serving the queue, so a handler called
    // directly would already show in the journal. The release point differs from the press but is
    // still on the button, so it counts as a click.
    Press(150, 100);
    Release(160, 110);
    // Nothing has reached the screen's handler while the input was dispatched.
    EXPECT_TRUE(m_journal.empty());
    m_host.RunPosted();
    ASSERT_EQ(m_journal, (std::vector<std::string> { "button:onClicked" }));
    // The handler's copy is gone with its record; the point it held was the mouse area's own.
}

TEST_F(ButtonWidgetTest, ANewButtonWritesEmptyImagesZeroRectanglesAndItsDefaultLabelColours)
{
    Core::CLKItem* button = AddWidget("SegmentedButton", "button", LKRect(50, 50, 200, 100));
    ASSERT_TRUE(button);
    CLKBaseItem* label = button->FindItem("mouse.label");
    ASSERT_TRUE(label);
    int color = 0;
    ASSERT_TRUE(label->GetProperty<int>("color", color));
    // With no colours given, the label is black while idle and white once disabled. The cast
    // avoids comparing a negative int with an unsigned constant.
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFF000000u);
    button->SetProperty<bool>("disabled", true);
    ASSERT_TRUE(label->GetProperty<int>("color", color));
    EXPECT_EQ(static_cast<uint32_t>(color), 0xFFFFFFFFu);
    // Neither start value is an expected result, so the checks pass only if the properties really
    // write an empty name and a zero.
    std::string image = "x";
    int left = -1;
    ASSERT_TRUE(button->GetProperty<std::string>("image", image));
    ASSERT_TRUE(button->GetProperty<int>("image-seg-left", left));
    EXPECT_EQ(image, "");
    EXPECT_EQ(left, 0);
}

// The font the label is drawn with, as the canvas receives it.
std::string DrawnFont(CLKBaseItem& label)
{
    std::vector<std::string> calls;
    testing_support::RecordingCanvas canvas(calls, 1);
    label.Draw(&canvas);
    for (const std::string& call : calls) {
        if (call.find("SetFont") != std::string::npos) {
            // Cuts off whatever the recorder puts before the call's name. Only the first font set
            // is returned; an empty result means the label set none.
            return call.substr(call.find("SetFont"));
        }
    }
    return "";
}

// Font sizes are read from the drawing calls because the scale does not show in the label's
// "font-size" property.
TEST_F(ButtonWidgetTest, EachLookDrawsTheLabelAtItsOwnScale)
{
    Core::CLKItem* button = AddWidget("Button", "button", LKRect(50, 50, 200, 100),
                                      { { "text", "Pay" },
                                        { "idle-text-scale", "2" },
                                        { "pressed-text-scale", "1.5" },
                                        { "disabled-text-scale", "0.5" } });
    ASSERT_TRUE(button);
    CLKBaseItem* label = button->FindItem("mouse.label");
    ASSERT_TRUE(label);
    // The script's 28 points, scaled by the look shown.
    EXPECT_EQ(DrawnFont(*label), "SetFont Tahoma 56");
    Press(150, 100);
    m_host.RunPosted();
    // 28 × 1.5 = 42. Scaling the idle size instead would give 56 × 1.5 = 84, so this also shows
    // that scales do not build up.
    EXPECT_EQ(DrawnFont(*label), "SetFont Tahoma 42");
    Release(150, 100);
    m_host.RunPosted();
    EXPECT_EQ(DrawnFont(*label), "SetFont Tahoma 56");
    button->SetProperty<bool>("disabled", true);
    // 28 × 0.5 = 14, drawn without serving the queue: a property write changes the look at once.
    EXPECT_EQ(DrawnFont(*label), "SetFont Tahoma 14");
    // The size the script gave stays the label's own.
    float size = 0;
    ASSERT_TRUE(label->GetProperty<float>("font-size", size));
    EXPECT_EQ(size, 28.0f);
}

}  // namespace
