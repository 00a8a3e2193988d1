#pragma once

#include <string>
#include <vector>

// A profile file of sections and name=value lines. Section and entry names match without regard to letter
// case; lines that are neither are kept as they were.
class CIniFile {
public:
    // A missing file reads as empty and counts as read.
    bool Load(const std::string& path);
    // Writes a temporary file beside path and renames it over path.
    bool Save(const std::string& path) const;

    std::string GetString(const std::string& section, const std::string& name) const;
    // A new entry goes to the end of its section, a new section to the end of the file.
    void SetString(const std::string& section, const std::string& name, const std::string& value);

private:
    struct Line {
        std::string name;  // empty for a line that is not an entry
        std::string text;  // the value of an entry, else the whole line
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
    };

    Section* FindSection(const std::string& name);
    const Section* FindSection(const std::string& name) const;

    std::vector<Section> m_sections;  // the first one holds the lines before any section header
};
