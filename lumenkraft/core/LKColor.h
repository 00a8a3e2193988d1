#pragma once

#include "utilities/TString.h"

#include <cstdint>

// A colour as one 32-bit value 0xAARRGGBB.
struct LKColor {
    LKColor() = default;
    explicit LKColor(uint32_t argb)
        : value(argb)
    {}

    // "#" with hexadecimal digits (opaque when shorter than eight digits) or a named colour; 0 otherwise.
    static LKColor FromString(const CTString& text);
    // "#aarrggbb" in lowercase.
    CTString ToString() const;

    uint8_t GetAlpha() const { return static_cast<uint8_t>(value >> 24); }
    uint8_t GetRed() const { return static_cast<uint8_t>(value >> 16); }
    uint8_t GetGreen() const { return static_cast<uint8_t>(value >> 8); }
    uint8_t GetBlue() const { return static_cast<uint8_t>(value); }

    bool operator==(const LKColor& other) const = default;

    uint32_t value = 0;
};
