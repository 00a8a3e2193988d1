/*
 * Turns colour texts into 32-bit ARGB values and back. FromString takes one of two paths by the
 * first character: "#" leads to a hexadecimal read, and everything else is looked up as a colour
 * name. Names are found by binary search in a copy of the table that is sorted on the first lookup
 * and then kept for the life of the program. The sort and the search share one case-blind
 * comparison, and the search is valid only as long as both use the same order.
 */
#include "lumenkraft/core/LKColor.h"

#include <algorithm>
#include <cstdlib>
#include <strings.h>
#include <vector>

namespace {

// A table row. The name points to a string literal, so rows can be copied into the sorted vector
// without owning any text.
struct NamedColor {
    const char* name;
    // Holds 0x00RRGGBB. The top byte stays zero, and FromString fills in the alpha.
    uint32_t rgb;
};

// The extended colour keywords, written with "gray" only.
constexpr NamedColor kNamedColors[] = {
    { "AliceBlue", 0xF0F8FF },
    { "AntiqueWhite", 0xFAEBD7 },
    { "Aqua", 0x00FFFF },
    { "Aquamarine", 0x7FFFD4 },
    { "Azure", 0xF0FFFF },
    { "Beige", 0xF5F5DC },
    { "Bisque", 0xFFE4C4 },
    { "Black", 0x000000 },
    { "BlanchedAlmond", 0xFFEBCD },
    { "Blue", 0x0000FF },
    { "BlueViolet", 0x8A2BE2 },
    { "Brown", 0xA52A2A },
    { "BurlyWood", 0xDEB887 },
    { "CadetBlue", 0x5F9EA0 },
    { "Chartreuse", 0x7FFF00 },
    { "Chocolate", 0xD2691E },
    { "Coral", 0xFF7F50 },
    { "CornflowerBlue", 0x6495ED },
    { "Cornsilk", 0xFFF8DC },
    { "Crimson", 0xDC143C },
    { "Cyan", 0x00FFFF },
    { "DarkBlue", 0x00008B },
    { "DarkCyan", 0x008B8B },
    { "DarkGoldenrod", 0xB8860B },
    { "DarkGray", 0xA9A9A9 },
    { "DarkGreen", 0x006400 },
    { "DarkKhaki", 0xBDB76B },
    { "DarkMagenta", 0x8B008B },
    { "DarkOliveGreen", 0x556B2F },
    { "DarkOrange", 0xFF8C00 },
    { "DarkOrchid", 0x9932CC },
    { "DarkRed", 0x8B0000 },
    { "DarkSalmon", 0xE9967A },
    { "DarkSeaGreen", 0x8FBC8F },
    { "DarkSlateBlue", 0x483D8B },
    { "DarkSlateGray", 0x2F4F4F },
    { "DarkTurquoise", 0x00CED1 },
    { "DarkViolet", 0x9400D3 },
    { "DeepPink", 0xFF1493 },
    { "DeepSkyBlue", 0x00BFFF },
    { "DimGray", 0x696969 },
    { "DodgerBlue", 0x1E90FF },
    { "FireBrick", 0xB22222 },
    { "FloralWhite", 0xFFFAF0 },
    { "ForestGreen", 0x228B22 },
    { "Fuchsia", 0xFF00FF },
    { "Gainsboro", 0xDCDCDC },
    { "GhostWhite", 0xF8F8FF },
    { "Gold", 0xFFD700 },
    { "Goldenrod", 0xDAA520 },
    { "Gray", 0x808080 },
    { "Green", 0x008000 },
    { "GreenYellow", 0xADFF2F },
    { "Honeydew", 0xF0FFF0 },
    { "HotPink", 0xFF69B4 },
    { "IndianRed", 0xCD5C5C },
    { "Indigo", 0x4B0082 },
    { "Ivory", 0xFFFFF0 },
    { "Khaki", 0xF0E68C },
    { "Lavender", 0xE6E6FA },
    { "LavenderBlush", 0xFFF0F5 },
    { "LawnGreen", 0x7CFC00 },
    { "LemonChiffon", 0xFFFACD },
    { "LightBlue", 0xADD8E6 },
    { "LightCoral", 0xF08080 },
    { "LightCyan", 0xE0FFFF },
    { "LightGoldenrodYellow", 0xFAFAD2 },
    { "LightGray", 0xD3D3D3 },
    { "LightGreen", 0x90EE90 },
    { "LightPink", 0xFFB6C1 },
    { "LightSalmon", 0xFFA07A },
    { "LightSeaGreen", 0x20B2AA },
    { "LightSkyBlue", 0x87CEFA },
    { "LightSlateGray", 0x778899 },
    { "LightSteelBlue", 0xB0C4DE },
    { "LightYellow", 0xFFFFE0 },
    { "Lime", 0x00FF00 },
    { "LimeGreen", 0x32CD32 },
    { "Linen", 0xFAF0E6 },
    { "Magenta", 0xFF00FF },
    { "Maroon", 0x800000 },
    { "MediumAquamarine", 0x66CDAA },
    { "MediumBlue", 0x0000CD },
    { "MediumOrchid", 0xBA55D3 },
    { "MediumPurple", 0x9370DB },
    { "MediumSeaGreen", 0x3CB371 },
    { "MediumSlateBlue", 0x7B68EE },
    { "MediumSpringGreen", 0x00FA9A },
    { "MediumTurquoise", 0x48D1CC },
    { "MediumVioletRed", 0xC71585 },
    { "MidnightBlue", 0x191970 },
    { "MintCream", 0xF5FFFA },
    { "MistyRose", 0xFFE4E1 },
    { "Moccasin", 0xFFE4B5 },
    { "NavajoWhite", 0xFFDEAD },
    { "Navy", 0x000080 },
    { "OldLace", 0xFDF5E6 },
    { "Olive", 0x808000 },
    { "OliveDrab", 0x6B8E23 },
    { "Orange", 0xFFA500 },
    { "OrangeRed", 0xFF4500 },
    { "Orchid", 0xDA70D6 },
    { "PaleGoldenrod", 0xEEE8AA },
    { "PaleGreen", 0x98FB98 },
    { "PaleTurquoise", 0xAFEEEE },
    { "PaleVioletRed", 0xDB7093 },
    { "PapayaWhip", 0xFFEFD5 },
    { "PeachPuff", 0xFFDAB9 },
    { "Peru", 0xCD853F },
    { "Pink", 0xFFC0CB },
    { "Plum", 0xDDA0DD },
    { "PowderBlue", 0xB0E0E6 },
    { "Purple", 0x800080 },
    { "Red", 0xFF0000 },
    { "RosyBrown", 0xBC8F8F },
    { "RoyalBlue", 0x4169E1 },
    { "SaddleBrown", 0x8B4513 },
    { "Salmon", 0xFA8072 },
    { "SandyBrown", 0xF4A460 },
    { "SeaGreen", 0x2E8B57 },
    { "SeaShell", 0xFFF5EE },
    { "Sienna", 0xA0522D },
    { "Silver", 0xC0C0C0 },
    { "SkyBlue", 0x87CEEB },
    { "SlateBlue", 0x6A5ACD },
    { "SlateGray", 0x708090 },
    { "Snow", 0xFFFAFA },
    { "SpringGreen", 0x00FF7F },
    { "SteelBlue", 0x4682B4 },
    { "Tan", 0xD2B48C },
    { "Teal", 0x008080 },
    { "Thistle", 0xD8BFD8 },
    { "Tomato", 0xFF6347 },
    { "Turquoise", 0x40E0D0 },
    { "Violet", 0xEE82EE },
    { "Wheat", 0xF5DEB3 },
    { "White", 0xFFFFFF },
    { "WhiteSmoke", 0xF5F5F5 },
    { "Yellow", 0xFFFF00 },
    { "YellowGreen", 0x9ACD32 },
};

// The element comes first and the searched text second, the argument order std::lower_bound
// requires of its comparison.
bool NameBefore(const NamedColor& named, const char* text) { return strcasecmp(named.name, text) < 0; }

// Sorted once without regard to case: a tap tints its touch area by name twice.
const std::vector<NamedColor>& NamedColorsByName()
{
    // Built on the first call. Later calls get a reference to the same vector, so it must stay
    // const and in this order.
    static const std::vector<NamedColor> sorted = [] {
        std::vector<NamedColor> colors(std::begin(kNamedColors), std::end(kNamedColors));
        std::stable_sort(colors.begin(), colors.end(),
                         [](const NamedColor& a, const NamedColor& b) { return NameBefore(a, b.name); });
        return colors;
    }();
    return sorted;
}

}  // namespace

// The text is not trimmed: with a space before "#" it is taken for a name, matches none and gives
// 0.
LKColor LKColor::FromString(const CTString& text)
{
    // The "0x" put before the digits keeps strtoull from accepting a sign or blanks after "#":
    // "#-1" becomes "0x-1", which reads as 0. Reading stops at the first character that is not a
    // hexadecimal digit.
    if (!text.empty() && text[0] == '#') {
        // The digits are read as one hexadecimal number; what does not fit in 32 bits saturates, as a
        // stream read of an unsigned 32-bit number does.
        const std::string prefixed = "0x" + text.substr(1);
        char* end = nullptr;
        unsigned long long number = std::strtoull(prefixed.c_str(), &end, 16);
        // Nine digits such as "#123456789" end up here and give 0xFFFFFFFF. Numbers too long even
        // for 64 bits do too, since strtoull then returns its largest value.
        if (number > 0xFFFFFFFFull) {
            number = 0xFFFFFFFFull;
        }
        uint32_t value = static_cast<uint32_t>(number);
        // The size counts the "#", so 9 means eight digits with their own alpha. "#FF0000" has
        // size 7 and becomes 0xFFFF0000, while "#80FF0000" keeps its alpha of 0x80. Short forms
        // are not widened digit by digit: "#FFF" is the number 0xFFF and gives 0xFF000FFF.
        if (text.size() < 9) {
            value |= 0xFF000000u;
        }
        return LKColor(value);
    }
    const std::vector<NamedColor>& named = NamedColorsByName();
    const auto found = std::lower_bound(named.begin(), named.end(), text.c_str(), NameBefore);
    // lower_bound yields the first name not before the text, which need not be equal to it: "Blux"
    // lands on "Brown", and "Zinc" lands on the end. Hence both checks.
    if (found != named.end() && strcasecmp(found->name, text.c_str()) == 0) {
        // Named colours are opaque: "red" gives 0xFFFF0000. This also keeps "Black", 0xFF000000,
        // apart from the 0 of an unknown name.
        return LKColor(0xFF000000u | found->rgb);
    }
    // "Transparent" and unknown names alike.
    return LKColor(0);
}

CTString LKColor::ToString() const
{
    // Alpha comes first, as FromString expects. Two digits for each channel make nine characters,
    // so reading the text back leaves the alpha alone: 0 is written "#00000000" and is read as 0
    // again, not as opaque black.
    return StringFormat("#%02x%02x%02x%02x", GetAlpha(), GetRed(), GetGreen(), GetBlue());
}
