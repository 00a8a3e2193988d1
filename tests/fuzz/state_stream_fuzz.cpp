// Persisted stream objects of every type, read back from arbitrary bytes as the report manager reads its
// stream files at start.
#include "data/report/shared/StateStreamCatalogue.h"
#include "utilities/JsonRead.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    Json::Value element;
    if (!ParseJsonText(std::string(reinterpret_cast<const char*>(data), size), element)) {
        return 0;
    }
    for (const StateStreamType& type : StateStreamTypes()) {
        std::unique_ptr<CBaseStateStream> stream = type.create("fuzz");
        stream->LoadFromJson(element);
        // A start payload handed over where the whole object is expected.
        if (element.isObject()) {
            stream->LoadFromJson(element["StartPayload"]);
        }
        Json::Value out;
        stream->ToJson(out);
        stream->CloseTraceNow();
        DirtyShutdownInfo info;
        stream->OnDirtyShutdown(info);
    }
    return 0;
}
