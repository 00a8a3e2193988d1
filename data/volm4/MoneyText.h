#pragma once

#include <optional>
#include <string>

// Money travels as text: an optional "-", whole units, "." and two digits of cents ("12.34").
// The stall computes in signed 32-bit cents.

// "%s%d.%.2d" of sign, units and cents; the smallest 32-bit amount is written correctly too.
std::string FormatCents(int cents);

// Cents of a money text read exactly: an optional "-", at least one digit, "." and one or two
// digits ("8.5" is 850), nothing else. No value for any other text: "8", "8,00", "$8.00", " 8.00",
// "1.234" and "" are unreadable, and so is an amount beyond the 32-bit range ("21474836.48").
std::optional<int> ReadCents(const std::string& text);

// FormatCents(total - tax), clamped to the 32-bit range; an unreadable text counts as 0 (a subtotal to show,
// never an amount to charge).
std::string SubtractMoneyTexts(const std::string& total, const std::string& tax);
