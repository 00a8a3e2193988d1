/*
 * Copies the built payment library, and if asked the simulated engine, into a separate folder,
 * loads the copy and lets a test call its exports. The engine is not loaded here: EngineCalls and
 * EngineInput look up an engine that is already in the process and ask its own exports, so their
 * answers are about the engine loaded at that moment. The functions at the end produce engine
 * files with a chosen version, including one that cannot load.
 */
#include "qev_pos/QevPosInstall.h"

#include "qev_pos/EngineBytes.h"
#include "platform/qev_eps_sim/loader/FileVersion.h"
#include "support/BuildPaths.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// RTLD_NOLOAD gives a handle only for a library already in the process, so asking never loads an
// engine. The handle counts as a reference, which the caller must give back with dlclose.
void* OpenLoadedEngine(const std::string& path) { return dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD); }

}  // namespace

std::string BuiltQevPosLibrary() { return testing_support::BuildFolder() + "/qev_pos/QEV_POS.so"; }

std::string BuiltEngineLibrary() { return testing_support::BuildFolder() + "/platform/qev_eps_sim/QEV_EPS.so"; }

CQevPosInstall::CQevPosInstall(bool withEngine)
{
    WriteBytes(LibraryPath(), ReadBytes(BuiltQevPosLibrary()));
    if (withEngine) {
        WriteBytes(EnginePath(), ReadBytes(BuiltEngineLibrary()));
    }
}

CQevPosInstall::~CQevPosInstall() { Unload(); }

bool CQevPosInstall::Load()
{
    m_library = dlopen(LibraryPath().c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m_library) {
        ADD_FAILURE() << dlerror();
    }
    return m_library != nullptr;
}

void CQevPosInstall::Unload()
{
    if (m_library) {
        dlclose(m_library);
        m_library = nullptr;
    }
}

void* CQevPosInstall::Export(const char* name) const { return m_library ? dlsym(m_library, name) : nullptr; }

void CQevPosInstall::WriteControl(const std::string& text) const
{
    // Renamed into place: the engine reads it at any moment and must never see it half written.
    const std::string path = EngineFile("sim-control.txt");
    WriteBytes(path + ".new", text);
    std::filesystem::rename(path + ".new", path);
}

std::string CQevPosInstall::EngineLog() const { return ReadBytes(EngineFile("QEV_EPS.log")); }

int32_t CQevPosInstall::EngineCalls(const std::string& entry) const
{
    void* engine = OpenLoadedEngine(EnginePath());
    if (!engine) {
        return -1;
    }
    auto count = reinterpret_cast<int32_t (*)(const char*)>(dlsym(engine, "QEV_EPS_SIM_CallCount"));
    // A missing export gives -1 just as a missing engine does above, which keeps both apart from a
    // loaded engine with zero calls.
    const int32_t calls = count ? count(entry.c_str()) : -1;
    dlclose(engine);
    return calls;
}

std::string CQevPosInstall::EngineInput(const std::string& entry, int argument) const
{
    void* engine = OpenLoadedEngine(EnginePath());
    if (!engine) {
        return std::string();
    }
    auto input =
        reinterpret_cast<int32_t (*)(const char*, int32_t, char*, int32_t)>(dlsym(engine, "QEV_EPS_SIM_LastInput"));
    std::string bytes(4096, '\0');
    const int32_t size = input ? input(entry.c_str(), argument, bytes.data(), static_cast<int32_t>(bytes.size())) : -1;
    dlclose(engine);
    // A negative size becomes an empty string. Otherwise zero bytes inside the size are kept, so
    // tests can compare padding too.
    bytes.resize(size < 0 ? 0 : static_cast<size_t>(size));
    return bytes;
}

std::string EngineWithVersion(const std::string& version)
{
    std::string bytes = ReadBytes(BuiltEngineLibrary());
    const std::string current = std::string("FileVersion") + '\0' + ReadFileVersion(BuiltEngineLibrary());
    const size_t at = bytes.find(current);
    EXPECT_NE(at, std::string::npos) << "no version record in the simulated engine";
    if (at != std::string::npos) {
        // The record's value field is 32 bytes: the new text and zero bytes after it.
        std::string value = version;
        value.resize(32, '\0');
        // The value starts 12 bytes in, after the 11 letters of "FileVersion" and its zero byte.
        // Replacing 32 bytes with 32 leaves the later offsets in the library file as they were.
        bytes.replace(at + 12, 32, value);
    }
    return bytes;
}

std::string EngineWithout(const std::string& entry, const std::string& version)
{
    return EngineBytesWithout(EngineWithVersion(version), entry);
}

std::string EngineThatDoesNotLoad(const std::string& version)
{
    // The version record as the reader finds it, in a file that is no library.
    std::string value = version;
    value.resize(32, '\0');
    // The file starts with plain text instead of an ELF header, so dlopen refuses it although its
    // version can be read.
    return std::string("no library\n") + std::string("\xBD\x04\xEF\xFE", 4) + "FileVersion" + '\0' + value;
}

void WriteBytes(const std::string& path, const std::string& bytes)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(file.good()) << path;
}

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    // A missing file gives an empty string, just as an empty file does.
    content << file.rdbuf();
    return content.str();
}
