#pragma once

#include <string>

// A card number as it may be shown and stored: the first 6 and the last 4 characters, asterisks between
// (as many characters as the number). A number of 10 characters or fewer cannot be masked that way; it is
// hidden whole behind asterisks instead, with a Warning under the category, so no typed number ever goes
// back to the stall or into the resolution file in the clear.
std::string MaskCardNumber(const std::string& number, const char* logCategory);
