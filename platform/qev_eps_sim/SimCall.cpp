/*
 * Takes the raw argument words of a simulated entry, reads them by the entry's notation and passes
 * them to a single CSimEngine. SimCall makes the engine on the first call, parses a notation once
 * per entry name, then counts the call and copies its input texts before the engine runs. The two
 * test functions read those records, so they also report a call that ended in an exception. One
 * mutex guards all of this state, the engine included.
 */
#include "platform/qev_eps_sim/SimCall.h"

#include "platform/qev_eps_sim/SimEngine.h"
#include "platform/qev_eps_sim/loader/EngineLibrary.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace {

struct SimState {
    std::mutex lock;  // callers may overlap (a status query while a sign-off starts)
    std::unique_ptr<CSimEngine> engine;
    std::map<std::string, std::vector<SimArgSpec>> specs;
    std::map<std::string, int32_t> counts;
    std::map<std::string, std::map<int, std::string>> lastInputs;
};

SimState& State()
{
    static SimState state;
    return state;
}

// Keeps the trailing slash, as file names are appended to it directly: "/a/b/lib.so" gives
// "/a/b/". Without a slash, npos + 1 is 0 and the result is empty.
std::string EngineFolder()
{
    const std::string self = LibraryPathOf(reinterpret_cast<const void*>(&State));
    return self.substr(0, self.rfind('/') + 1);
}

std::vector<SimArgSpec> ParseArguments(const char* notation)
{
    std::vector<SimArgSpec> shapes;
    std::istringstream tokens(notation);
    std::string token;
    while (tokens >> token) {
        SimArgSpec shape;
        if ((token[0] == 'T' || token[0] == 'O') && token.size() > 1) {
            shape.kind = token[0];
            shape.size = std::stoi(token.substr(1));
        } else if (token == "I*") {
            shape.kind = '*';
        } else if (token == "I" || token == "I&") {
            shape.kind = 'I';
        } else if (token == "B3" || token == "B3&") {
            shape.kind = 'B';
        } else {
            shape.kind = token[0];  // W, V, L, -
        }
        shapes.push_back(shape);
    }
    return shapes;
}

}  // namespace

// The smaller count keeps Kind and Size in range for indexes below Count(). The specs are held by
// reference and must outlive this object.
CSimArgs::CSimArgs(const std::vector<SimArgSpec>& specs, const intptr_t* argv, int argc)
    : m_specs(specs), m_argv(argv), m_argc(std::min(argc, static_cast<int>(specs.size())))
{
}

int32_t CSimArgs::Int(int i) const
{
    return static_cast<int32_t>(m_argv[i]);
}

std::string CSimArgs::Bytes(int i) const
{
    const auto* address = reinterpret_cast<const char*>(m_argv[i]);
    if (!address) {
        return std::string();
    }
    if (Kind(i) == 'L') {
        // The unsigned cast keeps a length byte above 127 from turning negative.
        return std::string(address + 1, static_cast<unsigned char>(address[0]));
    }
    return std::string(address, static_cast<size_t>(Size(i)));
}

std::string CSimArgs::Text(int i) const
{
    const std::string bytes = Bytes(i);
    return bytes.substr(0, bytes.find('\0'));
}

void CSimArgs::StoreInt(int i, int32_t value) const
{
    if (i < m_argc && Kind(i) == '*' && m_argv[i]) {
        *reinterpret_cast<int32_t*>(m_argv[i]) = value;
    }
}

void CSimArgs::StoreText(int i, const std::string& value) const
{
    if (i < m_argc && Kind(i) == 'O' && m_argv[i]) {
        char* field = reinterpret_cast<char*>(m_argv[i]);
        const size_t size = static_cast<size_t>(Size(i));
        // "ABC" in a field of 5 is followed by two zero bytes; a value that fills the field gets
        // no terminating zero.
        const size_t length = std::min(value.size(), size);
        std::memcpy(field, value.data(), length);
        std::memset(field + length, 0, size - length);
    }
}

int32_t SimCall(const SimEntryInfo& entry, const intptr_t* argv, int argc)
{
    SimState& state = State();
    // Held through the engine's call as well, since CSimEngine takes no lock itself.
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.engine) {
        state.engine = std::make_unique<CSimEngine>(EngineFolder());
    }
    auto specs = state.specs.find(entry.name);
    if (specs == state.specs.end()) {
        // Map elements stay in place when others are added, so CSimArgs can safely refer to this
        // one.
        specs = state.specs.emplace(entry.name, ParseArguments(entry.arguments)).first;
    }
    const CSimArgs args(specs->second, argv, argc);
    ++state.counts[entry.name];
    for (int i = 0; i < args.Count(); ++i) {
        if (args.Kind(i) == 'T' || args.Kind(i) == 'L') {
            state.lastInputs[entry.name][i] = args.Bytes(i);
        }
    }
    return state.engine->Call(entry.name, args);
}

// Test tools: what reached the engine.

QEV_EPS_API int32_t QEV_EPS_SIM_CallCount(const char* entry)
{
    SimState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    const auto found = state.counts.find(entry ? entry : "");
    return found == state.counts.end() ? 0 : found->second;
}

// The bytes of the last call's input text argument (0-based); -1 when there was none.
QEV_EPS_API int32_t QEV_EPS_SIM_LastInput(const char* entry, int32_t argument, char* buffer, int32_t size)
{
    SimState& state = State();
    std::lock_guard<std::mutex> hold(state.lock);
    const auto calls = state.lastInputs.find(entry ? entry : "");
    if (calls == state.lastInputs.end() || !calls->second.count(argument)) {
        return -1;
    }
    // Returns the full stored length even when less was copied: 10 bytes into a buffer of 4 copies
    // 4 and returns 10.
    const std::string& bytes = calls->second.at(argument);
    std::memcpy(buffer, bytes.data(), std::min(bytes.size(), static_cast<size_t>(std::max(size, 0))));
    return static_cast<int32_t>(bytes.size());
}
