#pragma once

#include <string>

// UTF-8 <-> UTF-16 over the whole string, embedded zeros included. Malformed input becomes U+FFFD;
// an empty input gives an empty result.
std::u16string Utf8ToWide(const std::string& text);
std::string WideToUtf8(const std::u16string& text);
