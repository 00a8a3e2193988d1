#pragma once

#include <string>

// A card number as it may be shown and stored: the first 6 and the last 4 characters, asterisks between
// (as many characters as the number). Numbers of 10 characters or fewer cannot be masked that way and come
// back unchanged, with a Warning under the category.
std::string MaskCardNumber(const std::string& number, const char* logCategory);
