#pragma once

#include <filesystem>
#include <string>

namespace testing_support {

// A fresh folder under the system's temporary folder, removed with everything in it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    // The folder as text with a trailing "/", ready for joining names.
    std::string Str() const { return m_path.string() + "/"; }

    // Writes a file below the folder (creating its folders) and returns its full path.
    std::string Write(const std::string& relative, const std::string& contents) const;
    // The same, for a file a running program reads at any moment: written beside it and renamed into place, so
    // that the program never reads it empty or half written.
    std::string Replace(const std::string& relative, const std::string& contents) const;
    // Reads a file below the folder; empty when it cannot be read.
    std::string Read(const std::string& relative) const;
    bool Exists(const std::string& relative) const;

private:
    std::filesystem::path m_path;
};

// Whole content of a file, empty when it cannot be read.
std::string ReadFile(const std::filesystem::path& path);

}  // namespace testing_support
