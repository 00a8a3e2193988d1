#pragma once

#include <string>

// Where the tables of a TrueType or OpenType font file (or of every face of a collection) lie. A file cut short
// still names its family and measures its text, yet draws no glyph once a table it needs lies past its end.
enum class FontFileTables {
    Within,   // every table of every face lies within the file
    PastEnd,  // a table, a face's table directory or the collection's list of faces reaches past the end, or a
              // face of the collection is not where the list says
    Unknown,  // not an sfnt font or collection, or not readable: nothing is known
};

FontFileTables CheckFontFileTables(const std::string& path);
