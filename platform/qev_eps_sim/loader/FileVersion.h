#pragma once

#include <cstdint>
#include <string>

// The "FileVersion" text of a library file. Our libraries embed it as a record that a reader finds by
// scanning the file, the way a version resource is read from a file that is not loaded.

struct FileVersionRecord {
    uint8_t signature[4];
    char key[12];
    char value[32];
};

// The record starts with the bytes of 0xFEEF04BD, least significant first, then "FileVersion" and a zero byte.
#define VALKO_EMBED_FILE_VERSION(text)                                                                  \
    extern "C" __attribute__((used, visibility("hidden"))) const FileVersionRecord g_valkoFileVersion = { \
        { 0xBD, 0x04, 0xEF, 0xFE }, "FileVersion", text }

// The embedded version text; empty when the file cannot be read or holds no record.
std::string ReadFileVersion(const std::string& path);
