#pragma once

#include "utilities/TString.h"

#include <cstdint>

// The enumerated value types of item properties with their text forms. Anchors and corners are bit sets.

struct LKAnchors {
    enum Value : uint32_t {
        None = 0,
        Left = 0x1,
        Right = 0x2,
        HorizontalCenter = 0x8000,
        Top = 0x10000,
        Bottom = 0x20000,
        VerticalCenter = 0x80000000,
        Fill = 0x30003,
    };
    // Words joined by "|", trimmed and read without regard to case; unknown words are ignored.
    static Value FromString(const CTString& text);
    static CTString ToString(Value value);
};

struct LKCorners {
    enum Value : uint32_t {
        None = 0,
        LeftTop = 0x1,
        LeftBottom = 0x2,
        RightTop = 0x10,
        RightBottom = 0x20,
        Left = 0x3,
        Top = 0x11,
        Bottom = 0x22,
        Right = 0x30,
        All = 0xFFFF,
    };
    static Value FromString(const CTString& text);
    static CTString ToString(Value value);
};

struct LKStringAlignments {
    enum Value : uint32_t {
        Near = 0,
        Center = 1,
        Far = 2,
    };
    // The whole text without regard to case; no match gives Near.
    static Value FromString(const CTString& text);
    // The lowercase word; the empty text outside the table.
    static CTString ToString(Value value);
};

struct LKStringTrimModes {
    enum Value : uint32_t {
        None = 0,
        WrapChar = 1,
        WrapWord = 2,
        EllipsisMiddle = 3,
        EllipsisEnd = 4,
    };
    static Value FromString(const CTString& text);
    static CTString ToString(Value value);
};
