/*
 * Turns the calling thread's stack into text lines, naming each frame from the modules' exported
 * symbols first and from the program's own symbol table second. Prepare belongs in ordinary code
 * before a crash: it maps the executable, builds a table of functions sorted by address and leaves
 * it in g_ownSymbols, which later lookups only read. ShowCallstack then collects raw addresses
 * with backtrace, finds the interrupted frame and passes each kept address to OutputFrame, which
 * formats one line on the stack and appends it to the caller's buffer.
 */
#include "utilities/crash_handler/MyStackWalker.h"

#include <dlfcn.h>
#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/ucontext.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// One function of the program's own symbol table, by its address in the file.
struct OwnFunction {
    // The symbol table's st_value unchanged, so an address must have the load bias taken off
    // before it is compared with this.
    uintptr_t start;
    uintptr_t size;
    // Points into the mapped executable, so that mapping must stay for as long as the table is
    // used.
    const char* name;
};

// Read once by Prepare and never freed: the signal handler only reads them.
struct OwnSymbols {
    const void* fileBase = nullptr;  // where the program is loaded (dladdr's base)
    uintptr_t loadBias = 0;          // subtracted from an address to find it in the file's symbols
    // Null until a table has been built; FindOwnFunction then finds nothing.
    const OwnFunction* functions = nullptr;
    size_t count = 0;
};
OwnSymbols g_ownSymbols;

// True when size bytes at offset lie within the file. Subtracting instead of adding keeps huge
// values from wrapping: with fileSize 100, offset 90 and size 20 the last test is 20 <= 10, which
// is false.
bool Inside(size_t fileSize, uint64_t offset, uint64_t size) { return offset <= fileSize && size <= fileSize - offset; }

void ReadOwnSymbols()
{
    Dl_info self {};
    // A second call stops here and keeps the table already built.
    if (g_ownSymbols.functions || dladdr(reinterpret_cast<void*>(&ReadOwnSymbols), &self) == 0 || !self.dli_fbase) {
        return;
    }
    const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return;
    }
    struct stat info {};
    void* mapping = fstat(fd, &info) == 0 && info.st_size > 0
                        ? mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_PRIVATE, fd, 0)
                        : MAP_FAILED;
    // The mapping stays valid after its descriptor is closed.
    close(fd);
    if (mapping == MAP_FAILED) {
        return;
    }
    const auto* file = static_cast<const unsigned char*>(mapping);
    const auto fileSize = static_cast<size_t>(info.st_size);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(file);
    // The size test comes first, since the tests after it read header fields out of the mapping.
    if (fileSize < sizeof(Elf64_Ehdr) || std::memcmp(header->e_ident, ELFMAG, SELFMAG) != 0 ||
        header->e_ident[EI_CLASS] != ELFCLASS64 || header->e_shentsize != sizeof(Elf64_Shdr) ||
        !Inside(fileSize, header->e_shoff, uint64_t { header->e_shnum } * sizeof(Elf64_Shdr))) {
        munmap(mapping, fileSize);
        return;
    }
    const auto* sections = reinterpret_cast<const Elf64_Shdr*>(file + header->e_shoff);
    const Elf64_Shdr* symbols = nullptr;
    for (int i = 0; i < header->e_shnum; ++i) {
        // The link is used as an index below, so a symbol table whose link is out of range is
        // passed over.
        if (sections[i].sh_type == SHT_SYMTAB && sections[i].sh_link < header->e_shnum) {
            symbols = &sections[i];
        }
    }
    const Elf64_Shdr* names = symbols ? &sections[symbols->sh_link] : nullptr;
    if (!symbols || symbols->sh_entsize != sizeof(Elf64_Sym) ||
        !Inside(fileSize, symbols->sh_offset, symbols->sh_size) ||
        !Inside(fileSize, names->sh_offset, names->sh_size)) {
        munmap(mapping, fileSize);
        return;
    }
    const auto* entries = reinterpret_cast<const Elf64_Sym*>(file + symbols->sh_offset);
    const size_t entryCount = symbols->sh_size / sizeof(Elf64_Sym);
    const auto* nameTable = reinterpret_cast<const char*>(file + names->sh_offset);
    const size_t capacity = entryCount * sizeof(OwnFunction);
    // Sized for the case that every entry is a function. An empty symbol table asks for no memory,
    // as mmap refuses a length of zero.
    void* table =
        capacity > 0 ? mmap(nullptr, capacity, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0) : MAP_FAILED;
    if (table == MAP_FAILED) {
        munmap(mapping, fileSize);
        return;
    }
    auto* functions = static_cast<OwnFunction*>(table);
    size_t count = 0;
    for (size_t i = 0; i < entryCount; ++i) {
        const Elf64_Sym& entry = entries[i];
        // Keeps functions that have both an address and a size. The name must begin inside the
        // name table and end in a zero byte there, because it is later printed without a length.
        if (ELF64_ST_TYPE(entry.st_info) != STT_FUNC || entry.st_value == 0 || entry.st_size == 0 ||
            entry.st_name >= names->sh_size ||
            memchr(nameTable + entry.st_name, '\0', names->sh_size - entry.st_name) == nullptr) {
            continue;
        }
        functions[count++] = OwnFunction { entry.st_value, entry.st_size, nameTable + entry.st_name };
    }
    // FindOwnFunction uses a binary search, which needs the entries in order of start.
    std::sort(functions, functions + count,
              [](const OwnFunction& a, const OwnFunction& b) { return a.start < b.start; });
    // A position-independent program's symbols count from its load address, a fixed one's are absolute.
    g_ownSymbols.loadBias = header->e_type == ET_DYN ? reinterpret_cast<uintptr_t>(self.dli_fbase) : 0;
    g_ownSymbols.fileBase = self.dli_fbase;
    g_ownSymbols.count = count;
    // The other fields are filled before this one, as readers take a non-null pointer to mean that
    // the table is ready.
    g_ownSymbols.functions = functions;
}

// The program's own function holding the address; nullptr when none does.
const OwnFunction* FindOwnFunction(const void* fileBase, uintptr_t address)
{
    // Addresses in other modules are turned away by their different base. The last test keeps the
    // subtraction below from wrapping.
    if (!g_ownSymbols.functions || fileBase != g_ownSymbols.fileBase || address < g_ownSymbols.loadBias) {
        return nullptr;
    }
    const uintptr_t inFile = address - g_ownSymbols.loadBias;
    const OwnFunction* end = g_ownSymbols.functions + g_ownSymbols.count;
    // Finds the first function that starts after the address; the one before it is the candidate.
    // With starts 0x100 and 0x200, address 0x180 finds 0x200 here and takes 0x100.
    const OwnFunction* after = std::upper_bound(g_ownSymbols.functions, end, inFile,
                                                [](uintptr_t value, const OwnFunction& f) { return value < f.start; });
    if (after == g_ownSymbols.functions) {
        return nullptr;
    }
    const OwnFunction* function = after - 1;
    // The size tells a hit from a gap behind the function: start 0x100 with size 0x40 holds 0x13F
    // but not 0x140.
    return inFile - function->start < function->size ? function : nullptr;
}

// Returns a pointer into path just after its last slash, without copying; a path that has no slash
// comes back whole.
const char* BaseName(const char* path)
{
    const char* name = path;
    for (const char* at = path; *at != '\0'; ++at) {
        if (*at == '/') {
            name = at + 1;
        }
    }
    return name;
}

}  // namespace

void CMyStackWalker::Prepare()
{
    // The first backtrace loads the unwinder library, which allocates.
    void* frames[2];
    backtrace(frames, 2);
    ReadOwnSymbols();
}

CMyStackWalker::CMyStackWalker(char* buffer, size_t capacity)
    : m_text(buffer, capacity)
{
}

void CMyStackWalker::ShowCallstack(const void* context)
{
    void* frames[kMaxFrames];
    const int count = backtrace(frames, kMaxFrames);
    // Numbering restarts with each walk, while the text is added to what the buffer already holds.
    m_frameCount = 0;

    void* interrupted = nullptr;
    int first = 0;
    if (context) {
        const auto* user = static_cast<const ucontext_t*>(context);
        interrupted = reinterpret_cast<void*>(user->uc_mcontext.gregs[REG_RIP]);
        // The unwinder passes through the signal frame and reports the interrupted instruction exactly;
        // the frames before it are the handler's own.
        while (first < count && frames[first] != interrupted) {
            ++first;
        }
        if (first == count) {
            // The interrupted frame could not be unwound into (a jump to a bad address): show it, then all.
            OutputFrame(interrupted, false);
            first = 0;
        }
    }
    for (int i = first; i < count; ++i) {
        OutputFrame(frames[i], frames[i] != interrupted);
    }
}

void CMyStackWalker::OnOutput(const char* text)
{
    m_text.Append(text);
}

void CMyStackWalker::OutputFrame(void* address, bool isReturnAddress)
{
    const auto value = reinterpret_cast<uintptr_t>(address);
    // A return address may already belong to the next function; its call instruction is just before it.
    const uintptr_t lookup = isReturnAddress && value > 0 ? value - 1 : value;

    char buffer[512];
    CSignalSafeText line(buffer, sizeof(buffer));
    line.AppendChar('#').AppendDecimal(m_frameCount++).Append(" 0x").AppendHex(value, 16).AppendChar(' ');
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(lookup), &info) == 0) {
        line.Append("?? in ??\n");
        OnOutput(line.Text());
        return;
    }
    // dladdr can succeed without a symbol, when it knows the module but no export fits the
    // address; the program's own table is tried then.
    if (info.dli_sname && info.dli_saddr) {
        line.Append(info.dli_sname).Append("+0x").AppendHex(value - reinterpret_cast<uintptr_t>(info.dli_saddr));
    } else if (const OwnFunction* own = FindOwnFunction(info.dli_fbase, lookup)) {
        // The start is an address in the file, so the bias comes off first: value 0x5150, bias
        // 0x5000 and start 0x100 give +0x50.
        line.Append(own->name).Append("+0x").AppendHex(value - g_ownSymbols.loadBias - own->start);
    } else {
        line.Append("??");
    }
    line.Append(" in ").Append(info.dli_fname ? BaseName(info.dli_fname) : "??");
    if (info.dli_fbase) {
        line.Append(" (+0x").AppendHex(value - reinterpret_cast<uintptr_t>(info.dli_fbase)).AppendChar(')');
    }
    line.AppendChar('\n');
    OnOutput(line.Text());
}
