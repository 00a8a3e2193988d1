/*
 * Checks properties that convert values between types, the map that owns them and the bindings
 * through which they reach their targets. A test binds a property to a local variable or to an
 * object's accessors, writes through the property and looks at the target, or changes the target
 * and reads through the property. A property keeps no copy of the value but borrows its target, so
 * targets are declared before the properties and maps that use them and outlive them. The map
 * deletes what is added to it, while properties outside a map are held by unique_ptr or on the
 * stack.
 */
#include "lumenkraft/core/LKPropertyMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// An object with accessors whose setters count their calls, as items with side effects do.
class Holder {
public:
    float GetWidth() const { return m_width; }
    // Counts even when the value stays the same, so a repeated write can be told from a skipped
    // one.
    void SetWidth(float width)
    {
        m_width = width;
        ++sets;
    }
    CTString GetText() const { return m_text; }
    void SetText(const CTString& text)
    {
        m_text = text;
        ++sets;
    }
    bool IsOn() const { return m_on; }
    void SetOn(bool on)
    {
        m_on = on;
        ++sets;
    }
    // One total for all three setters; a test that uses several of them has to compare with an
    // earlier reading.
    int sets = 0;

private:
    float m_width = 0;
    CTString m_text;
    bool m_on = false;
};

// T cannot be deduced from the argument, so each call has to name it.
template <typename T>
CTString AsString(CLKProperty& property)
{
    CTString text;
    property.GetAsString(text);
    return text;
}

TEST(PropertyTest, BoolFromTextIsTrueOnlyForExactYes)
{
    bool value = false;
    std::unique_ptr<CLKProperty> property(CLKPropertyT<bool>::NewForMember("b", &value));
    const struct {
        const char* text;
        bool expected;
    } cases[] = { { "yes", true }, { "Yes", false }, { "true", false }, { "1", false }, { "on", false } };
    // Order matters: "yes" comes first and leaves true behind, so the "Yes" after it shows that
    // other text writes false instead of leaving the old value.
    for (const auto& c : cases) {
        property->SetFromString(c.text);
        EXPECT_EQ(value, c.expected) << c.text;
        EXPECT_EQ(AsString<bool>(*property), c.expected ? "yes" : "no");
    }
}

TEST(PropertyTest, IntConversions)
{
    int value = 7;
    std::unique_ptr<CLKProperty> property(CLKPropertyT<int>::NewForMember("i", &value));
    // Leading blanks are skipped and reading stops at the first character that is no digit, so "
    // 42abc" gives 42.
    property->SetFromString("  42abc");
    EXPECT_EQ(value, 42);
    // The value is 42 at this point, so the 0 proves that text without a number is written as zero
    // and not ignored.
    property->SetFromString("abc");
    EXPECT_EQ(value, 0);
    // Fractions are cut toward zero: 2.9 gives 2 and -2.9 gives -2, where rounding down would give
    // -3.
    property->SetFromDouble(2.9);
    EXPECT_EQ(value, 2);
    property->SetFromDouble(-2.9);
    EXPECT_EQ(value, -2);
    // Only the low 32 bits are kept: 0x100000005 is 2^32 + 5, which leaves 5.
    property->SetFromInt64(0x100000005LL);
    EXPECT_EQ(value, 5);
    property->SetFromBool(true);
    EXPECT_EQ(value, 1);
    // Out of range must not be undefined behaviour.
    property->SetFromDouble(1e300);
    property->SetFromDouble(std::nan(""));
    // Set behind the property's back: the read has to fetch the current value and widen it with
    // its sign, to -3 and not 4294967293.
    value = -3;
    int64_t wide = 0;
    property->GetAsInt64(wide);
    EXPECT_EQ(wide, -3);
}

TEST(PropertyTest, FloatTextHasSixSignificantDigits)
{
    // A float holds 1234567 exactly, so the loss in the text comes from formatting alone. Seven
    // digits before the point exceed the six allowed, hence the exponent, as with printf's %g; 0.5
    // and 100 fit and get no padding zeros.
    float value = 1234567;
    std::unique_ptr<CLKProperty> property(CLKPropertyT<float>::NewForMember("f", &value));
    EXPECT_EQ(AsString<float>(*property), "1.23457e+06");
    value = 0.5f;
    EXPECT_EQ(AsString<float>(*property), "0.5");
    value = 100;
    EXPECT_EQ(AsString<float>(*property), "100");
    property->SetFromString("12px");
    EXPECT_EQ(value, 12.0f);
    value = -2.75f;
    int asInt = 0;
    property->GetAsInt(asInt);
    EXPECT_EQ(asInt, -2);
}

TEST(PropertyTest, StringConversions)
{
    CTString value;
    std::unique_ptr<CLKProperty> property(CLKPropertyT<CTString>::NewForMember("s", &value));
    property->SetFromDouble(0.5);
    EXPECT_EQ(value, "0.5");
    // Needs more than 32 bits, so the digits survive only if the text is made from the full 64-bit
    // value.
    property->SetFromInt64(-12345678901LL);
    EXPECT_EQ(value, "-12345678901");
    property->SetFromBool(false);
    EXPECT_EQ(value, "no");
    // Numbers are taken from the front of the text, past the blank and up to the unit: 3.5 as a
    // double, 3 as an int. As a bool it is false, since it is not "yes"; flag starts as true so
    // that this write shows.
    value = " 3.5kg";
    double number = 0;
    property->GetAsDouble(number);
    EXPECT_DOUBLE_EQ(number, 3.5);
    int integer = 0;
    property->GetAsInt(integer);
    EXPECT_EQ(integer, 3);
    bool flag = true;
    property->GetAsBool(flag);
    EXPECT_FALSE(flag);
}

TEST(PropertyTest, ColourTexts)
{
    // Values are laid out as 0xAARRGGBB. Six digits get alpha FF and eight bring their own. Digits
    // are read as one number, so "#F00" is 0xF00 with alpha FF and not a doubled shorthand; no
    // digits count as 0, and nine overflow to all ones. Names ignore case but not a leading blank,
    // and an unknown name gives 0, the same value as "Transparent".
    const struct {
        const char* text;
        uint32_t expected;
    } cases[] = {
        { "#FF0000", 0xFFFF0000 },
        { "#80FF0000", 0x80FF0000 },
        { "#F00", 0xFF000F00 },
        { "#", 0xFF000000 },
        { "#zz", 0xFF000000 },
        { "red", 0xFFFF0000 },
        { "RED", 0xFFFF0000 },
        { "Red", 0xFFFF0000 },
        { "Transparent", 0 },
        { "grey", 0 },
        { " red", 0 },
        { "YellowGreen", 0xFF9ACD32 },
        { "AliceBlue", 0xFFF0F8FF },
        { "#123456789", 0xFFFFFFFF },
    };
    LKColor colour;
    std::unique_ptr<CLKProperty> property(CLKPropertyT<LKColor>::NewForMember("c", &colour));
    for (const auto& c : cases) {
        property->SetFromString(c.text);
        EXPECT_EQ(colour.value, c.expected) << c.text;
    }
    colour = LKColor(0xFFFF0000);
    // Written as lower-case hex with the alpha first, even for a colour that has a name.
    EXPECT_EQ(AsString<LKColor>(*property), "#ffff0000");
    double asDouble = 0;
    // The number passes through a signed 32-bit integer, so 0xFFFF0000 reads as -65536 and not as
    // 4294901760.
    property->GetAsDouble(asDouble);
    EXPECT_EQ(asDouble, static_cast<double>(static_cast<int32_t>(0xFFFF0000)));
}

TEST(PropertyTest, EnumeratedTexts)
{
    // Words are split at the bar, trimmed, matched without case and combined as bits; "bogus" adds
    // nothing. Horizontal flags sit in the low half and vertical ones in the high half, so left
    // (0x1) with top (0x10000) is 0x10001. Writing follows a fixed order, not that of the input,
    // and prefers "fill" to its parts.
    const struct {
        const char* text;
        uint32_t anchors;
        const char* written;
    } anchorCases[] = {
        { " Left | TOP ", 0x10001, "left|top" },
        { "fill|top", 0x30003, "fill" },
        { "left|right", 0x3, "left|right" },
        { "", 0, "" },
        { "vertical-center|right|bogus", 0x80000002, "right|vertical-center" },
    };
    for (const auto& c : anchorCases) {
        EXPECT_EQ(LKAnchors::FromString(c.text), c.anchors) << c.text;
        EXPECT_EQ(LKAnchors::ToString(static_cast<LKAnchors::Value>(c.anchors)), c.written) << c.text;
    }
    // "left" is shorthand for two corner bits when read, but is written back as the two corners;
    // only the full set has a word of its own on output.
    EXPECT_EQ(LKCorners::FromString("left"), 0x3u);
    EXPECT_EQ(LKCorners::ToString(LKCorners::Left), "left-top|left-bottom");
    EXPECT_EQ(LKCorners::FromString("all|left"), 0xFFFFu);
    EXPECT_EQ(LKCorners::ToString(LKCorners::All), "all");
    // "Clip" reads as None, which is written as "none", so this text does not come back as it went
    // in.
    EXPECT_EQ(LKStringTrimModes::FromString("Clip"), LKStringTrimModes::None);
    EXPECT_EQ(LKStringTrimModes::ToString(LKStringTrimModes::None), "none");
    EXPECT_EQ(LKStringTrimModes::FromString("ellipsisEND"), LKStringTrimModes::EllipsisEnd);
    // A word that matches no alignment falls back to Near, while a value outside the enumeration
    // is written as empty text.
    EXPECT_EQ(LKStringAlignments::FromString("middle"), LKStringAlignments::Near);
    EXPECT_EQ(LKStringAlignments::ToString(static_cast<LKStringAlignments::Value>(9)), "");
}

TEST(PropertyTest, AccessorSetterRunsOnEveryWritePathAndReadOnlyIgnoresAll)
{
    Holder holder;
    std::unique_ptr<CLKProperty> width(
        CLKPropertyT<float>::NewForAccessors("width", &holder, &Holder::GetWidth, &Holder::SetWidth));
    CValueList empty;
    // The list has no "width" entry, yet the setter still runs once: a missing value does not skip
    // the write.
    width->ReadFrom(empty);
    EXPECT_EQ(holder.sets, 1);
    std::unique_ptr<CLKPropertyMemento> memento(width->CreateMemento(CTString("2.5")));
    EXPECT_EQ(memento->GetName(), "width");
    // Applying does not use up the memento, and the second pass runs the setter although the width
    // is already 2.5. With the read above that makes three calls.
    width->ApplyMemento(*memento);
    width->ApplyMemento(*memento);
    EXPECT_EQ(holder.GetWidth(), 2.5f);
    EXPECT_EQ(holder.sets, 3);

    std::unique_ptr<CLKProperty> text(
        CLKPropertyT<CTString>::NewForAccessors("text", &holder, &Holder::GetText, &Holder::SetText));
    text->SetFromInt(12);
    EXPECT_EQ(holder.GetText(), "12");

    // Bound to a getter alone, so each write below has nowhere to go. Creating a memento still has
    // to work, since it is dereferenced afterwards.
    CLKPropertyT<bool> readOnly("on", LKPropertyBinding<bool>::ForGetter(&holder, &Holder::IsOn));
    // Taken here because the text setter has also raised the shared count.
    const int before = holder.sets;
    readOnly.SetFromBool(true);
    CValueList list;
    list.AddBool("on", true);
    readOnly.ReadFrom(list);
    std::unique_ptr<CLKPropertyMemento> on(readOnly.CreateMemento(true));
    readOnly.ApplyMemento(*on);
    EXPECT_FALSE(holder.IsOn());
    EXPECT_EQ(holder.sets, before);

    // A memento of another type is not read as this one.
    width->ApplyMemento(*on);
    EXPECT_EQ(holder.GetWidth(), 2.5f);
}

TEST(PropertyTest, WriteThenReadGivesBackEveryType)
{
    int i = -5;
    float f = 1.25f;
    CTString s = "hello";
    bool b = true;
    LKColor c(0x80112233);
    auto anchors = LKAnchors::Fill;
    auto corners = LKCorners::RightBottom;
    auto alignment = LKStringAlignments::Far;
    auto trim = LKStringTrimModes::WrapWord;
    CLKPropertyMap map;
    // The map takes ownership of each property; the variables are declared before it and so are
    // still alive when it is destroyed.
    map.Add("i", CLKPropertyT<int>::NewForMember("i", &i));
    map.Add("f", CLKPropertyT<float>::NewForMember("f", &f));
    map.Add("s", CLKPropertyT<CTString>::NewForMember("s", &s));
    map.Add("b", CLKPropertyT<bool>::NewForMember("b", &b));
    map.Add("c", CLKPropertyT<LKColor>::NewForMember("c", &c));
    map.Add("a", new CLKPropertyT<LKAnchors::Value>("a", LKPropertyBinding<LKAnchors::Value>::ForMember(&anchors)));
    map.Add("k", new CLKPropertyT<LKCorners::Value>("k", LKPropertyBinding<LKCorners::Value>::ForMember(&corners)));
    map.Add("l", new CLKPropertyT<LKStringAlignments::Value>(
                     "l", LKPropertyBinding<LKStringAlignments::Value>::ForMember(&alignment)));
    map.Add("t", new CLKPropertyT<LKStringTrimModes::Value>(
                     "t", LKPropertyBinding<LKStringTrimModes::Value>::ForMember(&trim)));

    CValueList list;
    map.ForEach([&list](const CTString&, CLKProperty& property) { property.WriteTo(list); });
    // Types differ in how they are stored: colours as hex text, anchors as a 32-bit integer,
    // alignments as their word. The reading side has to accept the same form.
    EXPECT_EQ(list.FindItem("c")->GetString(), "#80112233");
    EXPECT_EQ(list.FindItem("a")->GetType(), kValueTypeInt32);
    EXPECT_EQ(list.FindItem("l")->GetString(), "far");

    // Every variable gets a value different from the one expected below, so a property that reads
    // nothing back makes the test fail.
    i = 0, f = 0, s = "", b = false, c = LKColor(), anchors = LKAnchors::None, corners = LKCorners::None;
    alignment = LKStringAlignments::Near, trim = LKStringTrimModes::None;
    map.ForEach([&list](const CTString&, CLKProperty& property) { property.ReadFrom(list); });
    EXPECT_EQ(i, -5);
    EXPECT_EQ(f, 1.25f);
    EXPECT_EQ(s, "hello");
    EXPECT_TRUE(b);
    EXPECT_EQ(c.value, 0x80112233u);
    EXPECT_EQ(anchors, LKAnchors::Fill);
    EXPECT_EQ(corners, LKCorners::RightBottom);
    EXPECT_EQ(alignment, LKStringAlignments::Far);
    EXPECT_EQ(trim, LKStringTrimModes::WrapWord);
}

// Counts its own deletion.
class CountedProperty : public CLKPropertyT<int> {
public:
    CountedProperty(int* value, int* deleted)
        : CLKPropertyT<int>("n", LKPropertyBinding<int>::ForMember(value))
        , m_deleted(deleted)
    {}
    // Overrides a virtual destructor, so the count also rises when the map deletes the object
    // through a base pointer.
    ~CountedProperty() override { ++*m_deleted; }

private:
    // Borrowed and shared by the instances of a test; it must outlive the map, whose destructor
    // still counts here.
    int* m_deleted;
};

TEST(PropertyTest, AddingUnderAnExistingNameDeletesTheEarlierProperty)
{
    int value = 0;
    int deleted = 0;
    CLKPropertyMap map;
    auto* first = new CountedProperty(&value, &deleted);
    map.Add("n", first);
    // Adding the same pointer again under its own name must not delete it, or the map would keep a
    // dangling entry.
    map.Add("n", first);
    EXPECT_EQ(deleted, 0);
    auto* second = new CountedProperty(&value, &deleted);
    map.Add("n", second);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(map.Find("n"), second);
    // Names are matched with their case.
    EXPECT_EQ(map.Find("N"), nullptr);
}

// Properties placed in the map's storage end when replaced and with the map, as those from new do, however
// many of its blocks they fill.
TEST(PropertyTest, PropertiesPlacedInTheMapEndWithIt)
{
    int value = 0;
    int deleted = 0;
    {
        // Lives in an inner block so that its destructor has run before the final count is
        // checked.
        CLKPropertyMap map;
        // Takes its memory from the map but is not registered by that; Add is still needed to give
        // it a name.
        auto* placed = new (map) CountedProperty(&value, &deleted);
        map.Add("n", placed);
        map.Add("n", placed);
        EXPECT_EQ(deleted, 0);
        // Storage kinds may replace each other under one name: here an object from plain new ends
        // a placed one, and below a placed one ends that in turn.
        map.Add("n", new CountedProperty(&value, &deleted));
        EXPECT_EQ(deleted, 1);
        auto* again = new (map) CountedProperty(&value, &deleted);
        map.Add("n", again);
        EXPECT_EQ(deleted, 2);
        EXPECT_EQ(map.Find("n"), again);
        for (int index = 0; index < 100; ++index) {
            map.Add("p" + std::to_string(index), new (map) CountedProperty(&value, &deleted));
        }
        // The hundred new names plus "n".
        EXPECT_EQ(map.GetCount(), 101);
        EXPECT_EQ(deleted, 2);
        map.Find("p99")->SetFromInt(7);
        EXPECT_EQ(value, 7);
    }
    // Two were replaced earlier and 101 ended with the map, which matches the 103 objects created,
    // each destroyed once.
    EXPECT_EQ(deleted, 103);
}

TEST(PropertyTest, MapVisitsInNameOrderAndFindsEveryProperty)
{
    // Sized once and never grown, because the properties keep pointers to the elements.
    std::vector<int> values(40);
    CLKPropertyMap map;
    // More than an item registers at once, added out of order.
    for (int index = 39; index >= 0; index -= 2) {
        // Every property calls itself "p" while the key differs, so the map has to go by the name
        // given to Add. Odd numbers go in downwards from 39, then even ones upwards from 0.
        map.Add("p" + std::to_string(index), CLKPropertyT<int>::NewForMember("p", &values[index]));
    }
    for (int index = 0; index < 40; index += 2) {
        map.Add("p" + std::to_string(index), CLKPropertyT<int>::NewForMember("p", &values[index]));
    }
    EXPECT_EQ(map.GetCount(), 40);
    std::vector<CTString> names;
    map.ForEach([&names](const CTString& name, CLKProperty&) { names.push_back(name); });
    // The order is that of text, not of numbers: "p10" comes before "p2".
    std::vector<CTString> sorted = names;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(names, sorted);
    for (int index = 0; index < 40; ++index) {
        CLKProperty* property = map.Find("p" + std::to_string(index));
        // Stops the test here, as the pointer is used on the next line.
        ASSERT_NE(property, nullptr) << index;
        property->SetFromInt(index + 100);
        EXPECT_EQ(values[index], index + 100);
    }
    EXPECT_EQ(map.Find("p40"), nullptr);
}

// Names that share their first bytes (eight and more too), prefixes of one another, the empty name and bytes
// above 0x7f sort as std::string does, and a name differing only after its first byte is not found.
TEST(PropertyTest, MapOrdersAndFindsNamesByteByByte)
{
    // "padding-" is exactly eight bytes long, so several names differ only beyond the eighth.
    // Bytes compare as unsigned: the name starting with 0xe9 comes last, and "padding-\xff"
    // follows "padding-top" but precedes "paddinga".
    const std::vector<CTString> added = {
        "ab",           "b",        "",         "abc",          "\xe9t\xe9",   "a",        "Z",
        "a\x01",        "ba",       "aa",       "padding-left", "padding-top", "padding-", "padding",
        "padding-\xff", "paddinga", "padding-l"
    };
    std::vector<int> values(added.size());
    CLKPropertyMap map;
    for (size_t index = 0; index < added.size(); ++index) {
        map.Add(added[index], CLKPropertyT<int>::NewForMember(added[index], &values[index]));
    }
    std::vector<CTString> visited;
    map.ForEach([&visited](const CTString& name, CLKProperty&) { visited.push_back(name); });
    std::vector<CTString> sorted = added;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(visited, sorted);
    for (size_t index = 0; index < added.size(); ++index) {
        CLKProperty* property = map.Find(added[index]);
        ASSERT_NE(property, nullptr) << index;
        // One is added because the values start at 0, and a write of 0 to the first would prove
        // nothing.
        property->SetFromInt(static_cast<int>(index) + 1);
        EXPECT_EQ(values[index], static_cast<int>(index) + 1) << index;
    }
    for (const char* missing :
         { "abd", "a\x02", "\xe9", "bb", "Za", "c", "padding-lef", "padding-leftx", "padding-\x01" }) {
        EXPECT_EQ(map.Find(missing), nullptr) << missing;
    }
}

// Bindings hold their accessors in place up to a size and on the heap above it; copies of either kind work
// after the original is gone, and an empty function reads as no accessor at all.
TEST(PropertyTest, BindingsKeepTheirAccessorsThroughCopies)
{
    Holder holder;
    std::unique_ptr<CLKPropertyT<float>> small;
    {
        const auto binding = LKPropertyBinding<float>::ForAccessors(&holder, &Holder::GetWidth, &Holder::SetWidth);
        // The property keeps its own copy of the binding, which is gone when the block ends.
        small = std::make_unique<CLKPropertyT<float>>("width", binding);
    }
    small->SetFromDouble(2.5);
    EXPECT_EQ(holder.GetWidth(), 2.5f);
    EXPECT_EQ(small->Get(), 2.5f);

    std::unique_ptr<CLKPropertyT<float>> large;
    {
        const std::array<float, 16> offsets { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16 };
        LKPropertyBinding<float> binding;
        // When a binding is filled by hand, both kinds have to be set to match the functions
        // assigned below.
        binding.kind = LKPropertyBinding<float>::Accessors;
        binding.setterKind = LKPropertyBinding<float>::ByValueSetter;
        // Capturing sixteen floats by value makes this accessor the large case.
        binding.getter = [&holder, offsets]() { return holder.GetWidth() + offsets[15]; };
        binding.byValueSetter = [&holder, offsets](float value) { holder.SetWidth(value - offsets[0]); };
        LKPropertyBinding<float> copy = binding;
        // Overwrites the original, so what follows can rely only on the copy.
        binding = LKPropertyBinding<float>();
        large = std::make_unique<CLKPropertyT<float>>("offset", copy);
    }
    // The setter takes off offsets[0], storing 5 - 1 = 4, and the getter adds offsets[15], giving
    // 4 + 16 = 20.
    large->SetFromDouble(5.0);
    EXPECT_EQ(holder.GetWidth(), 4.0f);
    EXPECT_EQ(large->Get(), 20.0f);

    // In place but not copied byte for byte: what it holds follows its copies and ends with the last.
    const auto offset = std::make_shared<float>(1.0f);
    {
        LKPropertyBinding<float> binding;
        binding.kind = LKPropertyBinding<float>::Accessors;
        binding.setterKind = LKPropertyBinding<float>::ByValueSetter;
        binding.getter = [&holder, offset]() { return holder.GetWidth() + *offset; };
        binding.byValueSetter = [&holder](float value) { holder.SetWidth(value); };
        LKPropertyBinding<float> copy = binding;
        // Three owners: the local pointer and the getters of the binding and its copy.
        EXPECT_EQ(offset.use_count(), 3);
        // Moved all the way into the property, so the count stays at 3; a copy left behind would
        // make it 4.
        CLKPropertyT<float> shared("shared", std::move(copy));
        EXPECT_EQ(offset.use_count(), 3);
        shared.SetFromDouble(3.0);
        EXPECT_EQ(shared.Get(), 4.0f);
    }
    EXPECT_EQ(offset.use_count(), 1);

    LKPropertyBinding<int> empty;
    empty.kind = LKPropertyBinding<int>::Accessors;
    // Calling an empty std::function throws, so its emptiness has to be noticed when it is stored
    // and not passed on to the call.
    empty.getter = std::function<int()>();
    const CLKPropertyT<int> none("none", empty);
    EXPECT_EQ(none.Get(), 0);
}

}  // namespace

TEST(PropertyTest, AnEmptyBindingFunctionDoesNothingWhenCalled)
{
    // Filled or not at run time only, so the empty call is not folded away.
    const bool fill = std::getenv("LK_TEST_NEVER_SET") != nullptr;
    LKInlineFunction<int()> getter;
    if (fill) {
        getter = [] { return 7; };
    }
    // An empty function returns zero for its result type. This holds only while LK_TEST_NEVER_SET
    // is absent from the environment; with it, the getter would give 7.
    EXPECT_EQ(getter(), 0);
    LKInlineFunction<void(int)> setter = [](int) {};
    if (!fill) {
        setter = nullptr;
    }
    setter(3);

    LKPropertyBinding<int> binding;
    binding.kind = LKPropertyBinding<int>::Accessors;
    // Announces a setter without supplying one, so the write below reaches an empty function and
    // has to be dropped quietly.
    binding.setterKind = LKPropertyBinding<int>::ByValueSetter;
    if (fill) {
        binding.getter = [] { return 7; };
    }
    CLKPropertyT<int> property("p", std::move(binding));
    property.SetFromInt(4);
    // Starts at -1 so that the 0 shows the read did write its result.
    int value = -1;
    property.GetAsInt(value);
    EXPECT_EQ(value, 0);
}
