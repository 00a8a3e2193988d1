#pragma once

#include "platform/qev_eps_sim/loader/EngineLibrary.h"
#include "support/TempDir.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

// A program folder of the test's own: copies of the built "QEV_POS.so" and, in "Quindel/" beside it, of the
// simulated engine. Copies, not links: the loader tells libraries apart by file, and the engine stays in the
// process once loaded, so every install must bring an engine of its own.
class PaymentLibraryInstall {
public:
    PaymentLibraryInstall()
    {
        std::filesystem::create_directories(m_dir.Path() / "Quindel");
        std::filesystem::copy_file(QEV_POS_LIBRARY, LibraryPath());
        std::filesystem::copy_file(QEV_EPS_LIBRARY, EnginePath());
    }

    std::string LibraryPath() const { return m_dir.Str() + "QEV_POS.so"; }
    std::string EnginePath() const { return m_dir.Str() + "Quindel/QEV_EPS.so"; }

    // What the simulated terminal does ("key = value" lines).
    void Control(const std::string& text) const { m_dir.Write("Quindel/sim-control.txt", text); }

    // The bytes the engine's entry got as input text argument (0-based) at its last call; empty when none.
    std::string EngineInput(const char* entry, int argument) const
    {
        std::string error;
        LibraryHandle engine = LoadLibraryFile(EnginePath(), &error);
        using LastInput = int32_t (*)(const char*, int32_t, char*, int32_t);
        auto lastInput = reinterpret_cast<LastInput>(FindLibraryEntry(engine, "QEV_EPS_SIM_LastInput"));
        std::vector<char> bytes(4096);
        const int32_t capacity = static_cast<int32_t>(bytes.size());
        const int32_t size = lastInput ? lastInput(entry, argument, bytes.data(), capacity) : -1;
        // The engine stays loaded by the library: this only drops the hold just taken.
        UnloadLibraryFile(engine, EnginePath(), &error);
        return size > 0 ? std::string(bytes.data(), static_cast<size_t>(size)) : std::string();
    }

    // Calls the engine took at the entry.
    int EngineCalls(const char* entry) const
    {
        std::string error;
        LibraryHandle engine = LoadLibraryFile(EnginePath(), &error);
        auto callCount = reinterpret_cast<int32_t (*)(const char*)>(FindLibraryEntry(engine, "QEV_EPS_SIM_CallCount"));
        const int calls = callCount ? callCount(entry) : -1;
        UnloadLibraryFile(engine, EnginePath(), &error);
        return calls;
    }

private:
    testing_support::TempDir m_dir;
};
