#pragma once

#include <string>

// Money travels as text: an optional "-", whole units, "." and two digits of cents ("12.34").
// The stall computes in signed 32-bit cents.

// "%s%d.%.2d" of sign, units and cents; the smallest 32-bit amount is written correctly too.
std::string FormatCents(int cents);

// Cents of a money text; 0 unless the text cuts at "." into exactly two pieces. The
// fraction is a decimal fraction ("1.5" is 150; digits past the cents are dropped, "1.234" is
// 123). Amounts beyond the 32-bit range are clamped to it.
int ParseCents(const std::string& text);

// FormatCents(ParseCents(total) - ParseCents(tax)), clamped to the 32-bit range.
std::string SubtractMoneyTexts(const std::string& total, const std::string& tax);
