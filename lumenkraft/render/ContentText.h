#pragma once

#include <string>

// Content texts are 8-bit: valid UTF-8 sequences pass as they are, every other byte is read as
// Windows-1252, so no text vanishes from a layout.
std::string ContentTextToUtf8(const std::string& text);
