#pragma once

#include <cstdint>
#include <string>

// Standard Base64 alphabet with "=" padding and no line breaks.
std::string Base64Encode(const void* data, uint32_t length);

// Lenient: decoding stops at the first "=" or at any character outside the alphabet, and
// missing padding is accepted. The result may hold zero bytes.
std::string Base64Decode(const std::string& text);
