// The store link's VOLM4 reader on random bytes arriving in random-sized pieces. It may drop what it cannot
// read, but must never crash, must read the same messages however the bytes are cut into pieces, and every
// message it reads must be written back to text that reads as the same message.

#include "utilities/transport/volm_4.0/VOLM4MessageParser.h"
#include "utilities/transport/volm_4.0/VOLM4MessageReader.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

std::string Describe(const CVOLM4_Message& message)
{
    std::string text = message.GetVerb();
    text += '\0';
    text += message.GetResource();
    for (const auto& [name, value] : message.GetHeaders()) {
        text += '\0';
        text += name;
        text += '\0';
        text += value;
    }
    const CMemoryBuffer2* body = message.GetBody();
    if (body) {
        text.append("\0body\0", 6);
        text.append(static_cast<const char*>(body->GetData()), body->GetSize());
    }
    return text;
}

void Fail(const char* what)
{
    std::fprintf(stderr, "volm4_message_fuzz: %s\n", what);
    std::abort();
}

std::vector<std::string> Drain(CVOLM4MessageReader& reader, std::vector<std::unique_ptr<CVOLM4_Message>>* keep)
{
    std::vector<std::string> read;
    while (std::unique_ptr<CVOLM4_Message> message = reader.Next()) {
        read.push_back(Describe(*message));
        if (keep)
            keep->push_back(std::move(message));
    }
    return read;
}

void CheckWrittenReadsBack(const CVOLM4_Message& message)
{
    CVOLM4MessageParser parser;
    const std::string text = parser.Serialize(message);
    const size_t bodySize = message.GetBody() ? message.GetBody()->GetSize() : 0;
    // Written line breaks are CR LF where the peer may have sent LF alone: a header section read just under
    // the limit can be written just over it.
    if (text.size() - bodySize > kMaxVolm4HeaderBytes)
        return;
    std::unique_ptr<CVOLM4_Message> again = parser.Parse(text);
    if (!again || !parser.IsComplete() || parser.IsMalformed())
        Fail("a written message does not read back whole");
    if (parser.GetPosition() != text.size())
        Fail("a written message reads back to another length");
    if (Describe(*again) != Describe(message))
        Fail("a written message reads back different");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzedDataProvider provider(data, size);
    std::vector<std::string> pieces;
    std::string whole;
    while (provider.remaining_bytes() > 0) {
        const size_t length = provider.ConsumeIntegralInRange<size_t>(1, 300);
        pieces.push_back(provider.ConsumeBytesAsString(length));
        whole += pieces.back();
    }

    CVOLM4MessageReader inPieces;
    std::vector<std::string> readInPieces;
    std::vector<std::unique_ptr<CVOLM4_Message>> messages;
    for (const std::string& piece : pieces) {
        inPieces.Append(piece.data(), piece.size());
        for (std::string& message : Drain(inPieces, &messages))
            readInPieces.push_back(std::move(message));
    }

    CVOLM4MessageReader atOnce;
    atOnce.Append(whole.data(), whole.size());
    if (Drain(atOnce, nullptr) != readInPieces)
        Fail("the pieces the bytes came in changed the messages read");
    if (atOnce.GetPendingBytes() != inPieces.GetPendingBytes())
        Fail("the pieces the bytes came in changed what waits for more");

    for (const std::unique_ptr<CVOLM4_Message>& message : messages)
        CheckWrittenReadsBack(*message);

    CVOLM4MessageParser parser;
    const std::unique_ptr<CVOLM4_Message> first = parser.Parse(whole);
    if (parser.GetPosition() > whole.size() || (parser.IsComplete() && parser.IsMalformed()))
        Fail("parser state out of bounds");
    return 0;
}
