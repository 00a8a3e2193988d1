#pragma once

#include <stdexcept>
#include <string>

// The same-length name with the same GNU symbol hash as entry: its last two characters moved by +d and -33d.
inline std::string NameHashedLike(const std::string& entry)
{
    if (entry.size() >= 2) {
        for (const int d : { 1, -1, 2, -2 }) {
            const int a = static_cast<unsigned char>(entry[entry.size() - 2]) + d;
            const int b = static_cast<unsigned char>(entry[entry.size() - 1]) - 33 * d;
            if (a > ' ' && a < 0x7F && b > ' ' && b < 0x7F) {
                std::string name = entry;
                name[name.size() - 2] = static_cast<char>(a);
                name[name.size() - 1] = static_cast<char>(b);
                return name;
            }
        }
    }
    throw std::invalid_argument("no name hashed like " + entry);
}

// The bytes of an engine library whose dynamic symbol table no longer finds entry: every "entry\0" is renamed
// in place, keeping its length. Header only, so that tests of the programs can make such an engine too.
// The new name hashes like the old one, so the library's own hash table still finds the symbol under it: a
// sanitized build binds relocations of its own against its entries by name (stack frame records take an entry's
// address through the GOT), and those must still load, while a lookup of the old name fails.
inline std::string EngineBytesWithout(std::string engine, const std::string& entry)
{
    const std::string from = entry + '\0';
    const std::string to = NameHashedLike(entry) + '\0';
    for (size_t at = engine.find(from); at != std::string::npos; at = engine.find(from, at + to.size())) {
        engine.replace(at, from.size(), to);
    }
    return engine;
}
