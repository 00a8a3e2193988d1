/*
 * Gives a test a folder of its own and reads and writes files in it by relative path.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace testing_support {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "valko-test-XXXXXX").string();
    // mkdtemp fills in the six X's in place, so pattern holds the real name afterwards.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    m_path = pattern;
}

TempDir::~TempDir()
{
    std::error_code ec;
    // A test may have taken away the owner's write permission, without which the entries cannot be
    // removed. The error codes keep the destructor from throwing.
    std::filesystem::permissions(m_path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& contents) const
{
    const std::filesystem::path path = m_path / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
    return path.string();
}

std::string TempDir::Replace(const std::string& relative, const std::string& contents) const
{
    const std::filesystem::path path = m_path / relative;
    // Write has closed the file by the time it returns, so the rename moves the flushed contents.
    // Staying in one folder keeps both names on one file system, as rename needs.
    const std::string written = Write(relative + ".new", contents);
    std::filesystem::rename(written, path);
    return path.string();
}

std::string TempDir::Read(const std::string& relative) const { return ReadFile(m_path / relative); }

bool TempDir::Exists(const std::string& relative) const { return std::filesystem::exists(m_path / relative); }

std::string ReadFile(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace testing_support
