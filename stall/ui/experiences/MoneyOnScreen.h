#pragma once

#include "data/volm4/MoneyText.h"

#include <string>

// Amounts as the experiences' screens show them, computed in whole cents; shared by both experiences.
namespace MoneyOnScreen {

// Cents of a receipt's money text; a whole number without a point counts as whole units ("-1" is -100).
inline int AmountCents(const std::string& text)
{
    std::string money = text.find('.') == std::string::npos ? text + ".00" : text;
    // Digits below a cent are not shown.
    const size_t point = money.find('.');
    if (money.size() > point + 3) {
        money.resize(point + 3);
    }
    // Shown, never charged: a text that does not read shows as nothing.
    return ReadCents(money).value_or(0);
}

// "$12.34", or "-$1.05" below zero.
inline std::string DollarText(int cents)
{
    // The sign goes before the "$"; cut from the text, so the smallest amount needs no negation.
    const std::string text = FormatCents(cents);
    return cents < 0 ? "-$" + text.substr(1) : "$" + text;
}

}  // namespace MoneyOnScreen
