/*
 * Reads a profile file into an ordered list of sections and lines, looks up and changes entries
 * there, and writes the list back in the same order. Changes stay in memory until Save. Index 0 is
 * reserved for the lines before any header, and lookups by section name skip it.
 */
#include "qev_pos/IniFile.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>

namespace {

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) {
        return std::string();
    }
    // For "  a b " first is 2 and the last kept index is 4, so 3 characters remain: "a b".
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

bool SameName(const std::string& a, const std::string& b)
{
    // The four-iterator form makes names of different lengths unequal; unsigned char keeps tolower
    // defined for bytes above 127.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](unsigned char x, unsigned char y) {
        return std::tolower(x) == std::tolower(y);
    });
}

}  // namespace

bool CIniFile::Load(const std::string& path)
{
    // Drops earlier contents and makes section 0, so back() below is valid before any header is
    // read.
    m_sections.assign(1, Section{});
    std::ifstream file(path);
    if (!file) {
        return true;
    }
    std::string raw;
    while (std::getline(file, raw)) {
        const std::string line = Trim(raw);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            m_sections.push_back(Section{ Trim(line.substr(1, line.size() - 2)), {} });
            continue;
        }
        const size_t equals = line.find('=');
        // The first equals sign splits, so "a = b=c" gives name "a" and value "b=c". Lines such as
        // ";a=b" or "=x" are kept with an empty name.
        if (equals == std::string::npos || equals == 0 || line.front() == ';') {
            m_sections.back().lines.push_back(Line{ std::string(), line });
        } else {
            m_sections.back().lines.push_back(Line{ Trim(line.substr(0, equals)), Trim(line.substr(equals + 1)) });
        }
    }
    // Reaching the end also stops getline, so only bad() signals a read error.
    return !file.bad();
}

bool CIniFile::Save(const std::string& path) const
{
    const std::string temporary = path + ".tmp";
    {
        std::ofstream file(temporary, std::ios::trunc);
        if (!file) {
            return false;
        }
        for (size_t i = 0; i < m_sections.size(); ++i) {
            if (i > 0) {
                file << '[' << m_sections[i].name << "]\n";
            }
            for (const Line& line : m_sections[i].lines) {
                file << (line.name.empty() ? line.text : line.name + "=" + line.text) << '\n';
            }
        }
        // Flushed before the check so that buffered write errors are caught before the rename
        // replaces the old file.
        file.flush();
        if (!file) {
            std::remove(temporary.c_str());
            return false;
        }
    }
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

std::string CIniFile::GetString(const std::string& section, const std::string& name) const
{
    if (const Section* found = FindSection(section)) {
        for (const Line& line : found->lines) {
            // The first of duplicate entries wins, here and in SetString.
            if (!line.name.empty() && SameName(line.name, name)) {
                return line.text;
            }
        }
    }
    return std::string();
}

void CIniFile::SetString(const std::string& section, const std::string& name, const std::string& value)
{
    // Without section 0 a new section would take its place, lose its header in Save and never be
    // found.
    if (m_sections.empty()) {
        m_sections.push_back(Section{});
    }
    Section* target = FindSection(section);
    if (!target) {
        m_sections.push_back(Section{ section, {} });
        // Taken after push_back, which may move the sections.
        target = &m_sections.back();
    }
    for (Line& line : target->lines) {
        if (!line.name.empty() && SameName(line.name, name)) {
            line.text = value;
            return;
        }
    }
    target->lines.push_back(Line{ name, value });
}

CIniFile::Section* CIniFile::FindSection(const std::string& name)
{
    for (size_t i = 1; i < m_sections.size(); ++i) {
        if (SameName(m_sections[i].name, name)) {
            return &m_sections[i];
        }
    }
    return nullptr;
}

const CIniFile::Section* CIniFile::FindSection(const std::string& name) const
{
    return const_cast<CIniFile*>(this)->FindSection(name);
}
