#pragma once

#include <string>

// The bytes of an engine library whose dynamic symbol table no longer finds entry: every "entry\0" is renamed
// in place, keeping its length. Header only, so that tests of the programs can make such an engine too.
inline std::string EngineBytesWithout(std::string engine, const std::string& entry)
{
    const std::string from = entry + '\0';
    std::string to = from;
    to[entry.size() - 1] = entry.back() == 'x' ? 'y' : 'x';
    for (size_t at = engine.find(from); at != std::string::npos; at = engine.find(from, at + to.size())) {
        engine.replace(at, from.size(), to);
    }
    return engine;
}
