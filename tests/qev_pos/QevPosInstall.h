#pragma once

#include "qev_pos/QEV_POS_Api.h"
#include "support/TempDir.h"

#include <cstdint>
#include <string>

// The payment library and the simulated engine as this build made them.
std::string BuiltQevPosLibrary();
std::string BuiltEngineLibrary();

// A program folder of its own: a copy of QEV_POS.so with its engine folder "Quindel/" beside it, holding a
// copy of the simulated engine. Every install is a fresh library and engine in the process, since the loader
// tells libraries apart by their paths.
class CQevPosInstall {
public:
    explicit CQevPosInstall(bool withEngine = true);
    ~CQevPosInstall();
    CQevPosInstall(const CQevPosInstall&) = delete;
    CQevPosInstall& operator=(const CQevPosInstall&) = delete;

    std::string LibraryPath() const { return m_dir.Str() + "QEV_POS.so"; }
    std::string EngineFolder() const { return m_dir.Str() + "Quindel/"; }
    std::string EnginePath() const { return EngineFolder() + "QEV_EPS.so"; }
    std::string EngineFile(const std::string& name) const { return EngineFolder() + name; }

    // Loads the library (running its attach); false with the loader's reason printed when it fails.
    bool Load();
    void Unload();
    void* Export(const char* name) const;
    template <typename Fn>
    Fn Export(const char* name) const { return reinterpret_cast<Fn>(Export(name)); }

    void WriteControl(const std::string& text) const;
    // The engine's own log, one line per message.
    std::string EngineLog() const;
    // Calls the loaded engine has taken at entry; -1 when no engine of that path is loaded.
    int32_t EngineCalls(const std::string& entry) const;
    // The bytes the last call of entry got as its input text argument (0-based).
    std::string EngineInput(const std::string& entry, int argument) const;

private:
    testing_support::TempDir m_dir;
    void* m_library = nullptr;
};

// The export of that name with its own type: QEV_EXPORT(install, QEV_POS_Reset)().
#define QEV_EXPORT(install, name) (install).Export<PFN_##name>(#name)

// Fixed-size text fields as the caller hands them: the text, then zero bytes.
template <size_t N>
struct Field {
    char bytes[N] = {};
    Field() = default;
    explicit Field(const std::string& text) { text.copy(bytes, N); }
    std::string Text() const { return std::string(bytes, N).substr(0, std::string(bytes, N).find('\0')); }
};

// A copy of the simulated engine whose embedded "FileVersion" is version.
std::string EngineWithVersion(const std::string& version);
// A copy whose dynamic symbol table no longer finds entry.
std::string EngineWithout(const std::string& entry, const std::string& version);
// A file that carries that version record but does not load as a library.
std::string EngineThatDoesNotLoad(const std::string& version);
void WriteBytes(const std::string& path, const std::string& bytes);
std::string ReadBytes(const std::string& path);
