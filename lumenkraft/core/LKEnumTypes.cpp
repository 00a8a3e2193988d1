/*
 * Converts enum values to and from their texts by way of word tables. Anchors and corners are flag
 * sets, written as words joined by "|" and handled by ReadFlags and WriteFlags. Alignments and
 * trim modes are single words, handled by ReadWord and WriteWord. Unknown words raise no error:
 * they add no flag, or give 0 for a single word.
 */
#include "lumenkraft/core/LKEnumTypes.h"

#include <strings.h>

namespace {

// The word must be in lowercase, because ReadFlags lowers the text before an exact comparison.
struct FlagWord {
    const char* word;
    uint32_t value;
};

// In the order the words are written.
constexpr FlagWord kAnchorWords[] = {
    { "left", LKAnchors::Left }, { "right", LKAnchors::Right },   { "horizontal-center", LKAnchors::HorizontalCenter },
    { "top", LKAnchors::Top },   { "bottom", LKAnchors::Bottom }, { "vertical-center", LKAnchors::VerticalCenter },
};
// LKAnchors::ToString passes the first entry as the word for the whole value, so "fill" must stay
// first.
constexpr FlagWord kAnchorReadOnlyWords[] = { { "fill", LKAnchors::Fill } };

constexpr FlagWord kCornerWords[] = {
    { "left-top", LKCorners::LeftTop },
    { "right-top", LKCorners::RightTop },
    { "left-bottom", LKCorners::LeftBottom },
    { "right-bottom", LKCorners::RightBottom },
};
constexpr FlagWord kCornerReadOnlyWords[] = {
    { "left", LKCorners::Left },   { "top", LKCorners::Top }, { "bottom", LKCorners::Bottom },
    { "right", LKCorners::Right }, { "all", LKCorners::All },
};

// A part is looked up in both tables and its flags are joined with OR, so order and repetition do
// not matter: " Top|LEFT" and "left | top" give the same value.
template <size_t N, size_t M>
uint32_t ReadFlags(const CTString& text, const FlagWord (&words)[N], const FlagWord (&more)[M])
{
    uint32_t value = 0;
    for (CTString part : text.Split("|")) {
        part.Trim();
        part.MakeLower();
        for (const FlagWord& word : words) {
            if (part == word.word) {
                value |= word.value;
            }
        }
        for (const FlagWord& word : more) {
            if (part == word.word) {
                value |= word.value;
            }
        }
    }
    return value;
}

// The whole value is tested first, so that it becomes one word and not the list of its parts.
// Otherwise each word that shares a bit with the value is written in table order, and 0 matches no
// word there.
template <size_t N>
CTString WriteFlags(uint32_t value, const FlagWord (&words)[N], const FlagWord& whole)
{
    if (value == whole.value) {
        return whole.word;
    }
    CTString text;
    for (const FlagWord& word : words) {
        if ((value & word.value) != 0) {
            if (!text.empty()) {
                text += "|";
            }
            text += word.word;
        }
    }
    return text;
}

// Reading ignores case, while writing uses the second spelling exactly.
struct ListWord {
    const char* read;
    const char* written;
    uint32_t value;
};

constexpr ListWord kAlignmentWords[] = {
    { "Near", "near", LKStringAlignments::Near },
    { "Center", "center", LKStringAlignments::Center },
    { "Far", "far", LKStringAlignments::Far },
};

// "Clip" is another way to read None and is written back as "none".
constexpr ListWord kTrimModeWords[] = {
    { "None", "none", LKStringTrimModes::None },
    { "Clip", "none", LKStringTrimModes::None },
    { "WrapChar", "wrapchar", LKStringTrimModes::WrapChar },
    { "WrapWord", "wrapword", LKStringTrimModes::WrapWord },
    { "EllipsisMiddle", "ellipsismiddle", LKStringTrimModes::EllipsisMiddle },
    { "EllipsisEnd", "ellipsisend", LKStringTrimModes::EllipsisEnd },
};

// The whole text must match, blanks included; unlike ReadFlags, nothing is trimmed.
template <size_t N>
uint32_t ReadWord(const CTString& text, const ListWord (&words)[N])
{
    for (const ListWord& word : words) {
        if (strcasecmp(word.read, text.c_str()) == 0) {
            return word.value;
        }
    }
    return 0;
}

template <size_t N>
CTString WriteWord(uint32_t value, const ListWord (&words)[N])
{
    // The first row with the value decides the spelling, so rows that share a value should share
    // the written word.
    for (const ListWord& word : words) {
        if (word.value == value) {
            return word.written;
        }
    }
    return CTString();
}

}  // namespace

LKAnchors::Value LKAnchors::FromString(const CTString& text)
{
    return static_cast<Value>(ReadFlags(text, kAnchorWords, kAnchorReadOnlyWords));
}

CTString LKAnchors::ToString(Value value) { return WriteFlags(value, kAnchorWords, kAnchorReadOnlyWords[0]); }

LKCorners::Value LKCorners::FromString(const CTString& text)
{
    return static_cast<Value>(ReadFlags(text, kCornerWords, kCornerReadOnlyWords));
}

CTString LKCorners::ToString(Value value)
{
    // The word for the whole set is built here because the first read-only corner word is "left",
    // not "all".
    return WriteFlags(value, kCornerWords, FlagWord { "all", LKCorners::All });
}

LKStringAlignments::Value LKStringAlignments::FromString(const CTString& text)
{
    return static_cast<Value>(ReadWord(text, kAlignmentWords));
}

CTString LKStringAlignments::ToString(Value value) { return WriteWord(value, kAlignmentWords); }

LKStringTrimModes::Value LKStringTrimModes::FromString(const CTString& text)
{
    return static_cast<Value>(ReadWord(text, kTrimModeWords));
}

CTString LKStringTrimModes::ToString(Value value) { return WriteWord(value, kTrimModeWords); }
