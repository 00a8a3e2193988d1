/*
 * Exposes the fields of a font as named properties. Registration wraps each field in a getter and
 * setter pair, and a write can be followed by a callback so that the owner reacts to the new font.
 * Sizes are clamped on the way in, weights travel as text, and the three styles share one set of
 * bits. The accessors refer to the font itself, which must outlive the property map.
 */
#include "lumenkraft/primitiveitems/LKFontProperties.h"

#include "lumenkraft/core/LKPropertyMap.h"

namespace {

// Separate bits of LKFont::styleFlags, so styles combine: italic with underline is 6.
enum StyleFlags { kItalic = 2, kUnderline = 4, kStrikethrough = 8 };

// Sizes come from downloaded scripts: a huge one would have the text layout allocate without bound.
constexpr float kMaxFontSize = 1000.0f;

// Placed in the map's storage; without a changed function the accessors are kept in place, unallocated.
template <typename T, typename Get, typename Set>
CLKProperty* FontProperty(CLKPropertyMap& map, const char* name, Get get, Set set, const std::function<void()>& changed)
{
    LKPropertyBinding<T> binding;
    binding.kind = LKPropertyBinding<T>::Accessors;
    binding.setterKind = LKPropertyBinding<T>::ByValueSetter;
    binding.getter = std::move(get);
    if (changed) {
        // The closure holds copies of both functions; the value is stored first, so changed sees
        // the new font.
        binding.byValueSetter = [set, changed](T value) {
            set(value);
            changed();
        };
    } else {
        binding.byValueSetter = std::move(set);
    }
    return new (map) CLKPropertyT<T>(name, std::move(binding));
}

CLKProperty* StyleFlag(CLKPropertyMap& map, const char* name, LKFont& font, int flag,
                       const std::function<void()>& changed)
{
    // Touches its own bit and leaves the others: with flags 6, turning italic (2) off gives 4.
    return FontProperty<bool>(
        map, name, [&font, flag]() { return (font.styleFlags & flag) != 0; },
        [&font, flag](bool on) { font.styleFlags = on ? (font.styleFlags | flag) : (font.styleFlags & ~flag); },
        changed);
}

}  // namespace

float LKSaneFontSize(float size)
{
    // Also a size that is not a number.
    if (!(size > 0.0f)) {
        return 0.0f;
    }
    // 5000 becomes 1000, as does infinity; 12 stays 12.
    return size < kMaxFontSize ? size : kMaxFontSize;
}

namespace LKFontWeight {

int FromText(const CTString& text, int current)
{
    // "#650" gives 650 without a look at the names.
    if (!text.empty() && text[0] == '#') {
        return StringToInt(text.substr(1));
    }
    static const struct {
        const char* name;
        int weight;
    } kNames[] = { { "regular", 400 }, { "medium", 500 },    { "semibold", 600 },
                   { "bold", 700 },    { "extrabold", 800 }, { "black", 900 } };
    CTString lower = text;
    lower.MakeLower();
    for (const auto& entry : kNames) {
        if (lower == entry.name) {
            return entry.weight;
        }
    }
    // An unknown name such as "heavy" leaves the weight as it was.
    return current;
}

// Weights read back in number form: one set as "bold" returns as "#700", which FromText accepts
// again.
CTString ToText(int weight) { return StringFormat("#%d", weight); }

}  // namespace LKFontWeight

void LKRegisterFontProperties(CLKPropertyMap& properties, LKFont& font, const std::function<void()>& changed)
{
    properties.Add("font-name", FontProperty<CTString>(
                                    properties, "font-name", [&font]() { return CTString(font.family); },
                                    [&font](CTString name) { font.family = name; }, changed));
    properties.Add("font-size", FontProperty<float>(
                                    properties, "font-size", [&font]() { return font.size; },
                                    [&font](float size) { font.size = LKSaneFontSize(size); }, changed));
    properties.Add("font-weight",
                   FontProperty<CTString>(
                       properties, "font-weight", [&font]() { return LKFontWeight::ToText(font.weight); },
                       [&font](CTString text) { font.weight = LKFontWeight::FromText(text, font.weight); }, changed));
    properties.Add("font-italic", StyleFlag(properties, "font-italic", font, kItalic, changed));
    properties.Add("font-underline", StyleFlag(properties, "font-underline", font, kUnderline, changed));
    properties.Add("font-strikethrough", StyleFlag(properties, "font-strikethrough", font, kStrikethrough, changed));
}
