// Item-tree scripts arrive with downloaded campaigns. The parser must take any bytes without crashing,
// keep its nesting within the limit, and give the same tree and error for the same bytes every time.

#include "lumenkraft/core/LKScriptParser.h"
#include "utilities/Stream.h"
#include "utilities/ValueList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

void Fail(const char* what)
{
    std::fprintf(stderr, "script_parser_fuzz: %s\n", what);
    std::abort();
}

// The tree as text; also checks the depth of its nesting.
std::string Describe(const CValueList& list, int depth)
{
    if (depth > CLKScriptParser::kMaxNesting) {
        Fail("nesting beyond the limit");
    }
    std::string text;
    for (int index = 0; index < list.GetCount(); ++index) {
        const CValueListItem* item = list.GetItem(index);
        text += item->GetName();
        text += '\0';
        text += item->GetType();
        text += '\0';
        text += item->GetString();
        text += std::to_string(item->GetInt32()) + std::to_string(item->GetInt64()) + std::to_string(item->GetBool());
        if (item->GetBlob()) {
            text.append(reinterpret_cast<const char*>(item->GetBlob()->GetData()), item->GetBlob()->GetSize());
        }
        if (item->GetBlock()) {
            text += '{' + Describe(*item->GetBlock(), depth + 1) + '}';
        }
    }
    return text;
}

std::string ParseOnce(const uint8_t* data, size_t size, bool& ok)
{
    auto* copy = new uint8_t[size ? size : 1];
    if (size) {
        std::memcpy(copy, data, size);
    }
    CMemoryStream stream(copy, static_cast<int>(size), 64);
    CValueList tree;
    LKScriptError error;
    CLKScriptParser parser;
    ok = parser.Parse(tree, stream, &error);
    return Describe(tree, 0) + '\0' + error.message + '\0' + error.location;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 1 << 20) {
        return 0;
    }
    bool first = false;
    bool second = false;
    if (ParseOnce(data, size, first) != ParseOnce(data, size, second) || first != second) {
        Fail("the same bytes parsed differently");
    }
    return 0;
}
