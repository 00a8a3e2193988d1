// The StallCommon scripts against the names their controllers use: item paths, the look properties they
// write and where the scripts forward them, and the events the widgets declare.

#include "stall/ui/stall_common/WidgetHarness.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// A property the controller writes on its item, the item and property that draw it, and a value to write.
struct Forward {
    const char* name;
    // Path from the widget's root item, with dots between the levels.
    const char* path;
    const char* target;
    // The first character picks the comparison: '#' for a colour, a digit for a whole number,
    // anything else for text.
    const char* value;
};

// One row for each widget type. A path, event or forward that a controller comes to rely on
// belongs here, or a script that lacks it goes unnoticed by this test.
struct WidgetScript {
    const char* type;
    std::vector<const char*> paths;
    std::vector<const char*> events;
    std::vector<Forward> forwards;
};

// Shared by the three image buttons. The numbers differ from each other so that a script
// forwarding, say, the left padding to the right one fails.
const std::vector<Forward> kImageFace = {
    { "image", "face", "image-src", "Images/Buttons/face_idle.png" },
    { "image-left", "face", "image-src-left", "3" },
    { "image-width", "face", "image-src-width", "200" },
    { "image-top", "face", "image-src-top", "4" },
    { "image-height", "face", "image-src-height", "60" },
    { "label-text-color", "mouse.label", "color", "#ff112233" },
    { "text-padding-top", "mouse.label", "padding-top", "5" },
    { "text-padding-bottom", "mouse.label", "padding-bottom", "6" },
    { "text-padding-left", "mouse.label", "padding-left", "7" },
    { "text-padding-right", "mouse.label", "padding-right", "8" },
    { "text", "mouse.label", "text", "Label" },
};

// Takes the shared table by value, so each row extends its own copy and kImageFace stays as it is.
std::vector<Forward> Plus(std::vector<Forward> forwards, std::initializer_list<Forward> more)
{
    forwards.insert(forwards.end(), more);
    return forwards;
}

const std::vector<Forward> kColourFace = {
    { "text-color", "mouse.label", "color", "#ff112233" },
    { "bg-color", "face", "color", "#ff445566" },
    { "border-color", "face", "border-color", "#ff778899" },
    { "border-thickness", "face", "border-thickness", "3" },
    { "text", "mouse.label", "text", "Label" },
};

// Built from kImageFace and kColourFace during static initialisation, which runs in order of
// definition within a file, so both tables have to stay above it. In the segmented row the names
// shift: "image-seg-left" lands in the face's "image-left", while the plain "image-left" lands in
// "image-src-left".
const WidgetScript kScripts[] = {
    { "Button",
      { "mouse", "mouse.label", "mouse.mouse", "mouse.TouchArea" },
      { "onClicked", "onPressedDown", "onPressedUp" },
      Plus(kImageFace, { { "text-scale", "mouse.label", "text-scale", "2" },
                         { "observation-screen-name", "mouse", "observation-screen-name", "Pay" },
                         { "control-id", "mouse", "control-id", "C7" } }) },
    { "SegmentedButton",
      { "mouse", "mouse.label" },
      { "onClicked" },
      Plus(kImageFace, { { "image-seg-left", "face", "image-left", "16" },
                         { "image-seg-right", "face", "image-right", "17" },
                         { "image-seg-top", "face", "image-top", "18" },
                         { "image-seg-bottom", "face", "image-bottom", "19" } }) },
    { "ToggleButton", { "mouse", "mouse.label" }, { "onToggle" }, kImageFace },
    { "SimpleButton", { "mouse" }, { "onClicked" }, kColourFace },
    { "SimpleToggleButton", { "mouse" }, { "onToggle" }, kColourFace },
    { "Hotspot", { "Mouse" }, { "onTriggered" }, {} },
    { "ObservationMouseArea",
      { "mouse", "TouchArea" },
      { "onPrimaryDown", "onPrimaryUp", "onPrimaryClick" },
      { { "touch-color", "", "touch-color", "red" } } },
};

// Serves both the parameterised test and the plain one below; GetParam may be called only from the
// former.
class WidgetScriptsTest : public widget_test::WidgetHarness, public ::testing::WithParamInterface<WidgetScript> {};

TEST_P(WidgetScriptsTest, TheScriptHasThePathsEventsAndForwardsItsControllerUses)
{
    const WidgetScript& script = GetParam();
    Core::CLKItem* widget = AddWidget(script.type, "widget", LKRect(10, 10, 300, 100));
    ASSERT_TRUE(widget);
    ASSERT_TRUE(widget->GetController()) << "no controller bound to " << script.type;
    for (const char* path : script.paths) {
        EXPECT_TRUE(widget->FindItem(path)) << path;
    }
    for (const char* event : script.events) {
        EXPECT_TRUE(widget->IsEventDeclared(event)) << event;
    }
    for (const Forward& forward : script.forwards) {
        // The target is looked up and its property checked before anything is written, so a
        // renamed item or property fails by name instead of as a wrong value.
        CLKBaseItem* target = widget->FindItem(forward.path);
        ASSERT_TRUE(target) << forward.path;
        ASSERT_TRUE(target->GetProperties().Find(forward.target)) << forward.path << "." << forward.target;
        EXPECT_TRUE(widget->SetProperty<std::string>(forward.name, forward.value)) << forward.name;
        const std::string value(forward.value);
        // For "#ff112233" the digits after the sign parse to 0xFF112233. The property reads back
        // as a negative int, so it is cast to unsigned first.
        if (value[0] == '#') {
            int color = 0;
            target->GetProperty<int>(forward.target, color);
            EXPECT_EQ(static_cast<uint32_t>(color), std::strtoul(forward.value + 1, nullptr, 16)) << forward.name;
        } else if (std::isdigit(static_cast<unsigned char>(value[0]))) {
            int number = 0;
            target->GetProperty<int>(forward.target, number);
            EXPECT_EQ(number, std::atoi(forward.value)) << forward.name;
        } else {
            // Text such as "C7" ends up here because it starts with a letter, although it holds a
            // digit.
            std::string text;
            target->GetProperty<std::string>(forward.target, text);
            EXPECT_EQ(text, value) << forward.name;
        }
    }
}

// The type becomes the last part of the test's name, so it has to be unique among the rows and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(StallCommon, WidgetScriptsTest, ::testing::ValuesIn(kScripts),
                         [](const ::testing::TestParamInfo<WidgetScript>& info) { return info.param.type; });

TEST_F(WidgetScriptsTest, TheButtonsObservedAreaReportsNothingUnlessTheScreenNamesIt)
{
    Core::CLKItem* button = AddWidget("Button", "button", LKRect(10, 10, 300, 100));
    ASSERT_TRUE(button);
    // Filled beforehand, so that a read which leaves the string untouched cannot pass for the
    // expected value.
    std::string name = "x";
    ASSERT_TRUE(button->GetProperty<std::string>("observation-screen-name", name));
    EXPECT_EQ(name, "");
    Core::CLKItem* area = AddWidget("ObservationMouseArea", "area", LKRect(10, 150, 300, 100));
    ASSERT_TRUE(area);
    ASSERT_TRUE(area->GetProperty<std::string>("observation-screen-name", name));
    // Placed on its own, the area reports under its type name; the button's script replaces that
    // default for the area inside it.
    EXPECT_EQ(name, "ObservationMouseArea");
}

}  // namespace
