#pragma once

// The simulated engine's entries are generated from the export table; each one hands its arguments here.

#include <cstdint>
#include <string>
#include <type_traits>
#include <vector>

#define QEV_EPS_API extern "C" __attribute__((visibility("default")))

struct SimEntryInfo {
    const char* name;       // "QEV_EPS_..."
    const char* arguments;  // "T10 T5", in the export table's notation
};

template <typename T>
intptr_t SimArg(T value)
{
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<intptr_t>(value);
    } else {
        return static_cast<intptr_t>(value);
    }
}

int32_t SimCall(const SimEntryInfo& entry, const intptr_t* argv, int argc);

// One argument's notation: 'T' input text, 'O' output text, 'L' length-prefixed text, 'I' int32,
// '*' int32 out, 'W', 'B' 3 bytes, 'V' pointer-sized, '-' ignored.
struct SimArgSpec {
    char kind = '-';
    int size = 0;
};

// The arguments of one call, read by their notation.
class CSimArgs {
public:
    CSimArgs(const std::vector<SimArgSpec>& specs, const intptr_t* argv, int argc);

    int Count() const { return m_argc; }
    char Kind(int i) const { return m_specs[i].kind; }
    int Size(int i) const { return m_specs[i].size; }
    int32_t Int(int i) const;
    intptr_t Value(int i) const { return m_argv[i]; }
    // The bytes of an input text ('T' whole, 'L' its length-prefixed text); empty for a null address.
    std::string Bytes(int i) const;
    // Input text up to its first zero byte.
    std::string Text(int i) const;
    void StoreInt(int i, int32_t value) const;
    // Writes value cut to the field and zero bytes after it.
    void StoreText(int i, const std::string& value) const;

private:
    const std::vector<SimArgSpec>& m_specs;
    const intptr_t* m_argv;
    int m_argc;
};
