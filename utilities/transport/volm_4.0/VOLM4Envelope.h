#pragma once

#include "utilities/JsonRead.h"
#include "utilities/MemoryBuffer2.h"

#include <json/json.h>

#include <memory>
#include <string>
#include <string_view>

// What the two envelope records of the store link share: their wire text and their Base64 payload.

// The store link's JSON text: no white space, object members in byte order of their keys, non-ASCII
// characters escaped, and a final LF.
std::string WriteCompactJson(const Json::Value& value);

// A payload buffer holding exactly the text's bytes.
std::unique_ptr<CMemoryBuffer2> MakeEnvelopePayload(std::string_view text);
// The payload's bytes as text; empty for no payload.
std::string EnvelopePayloadText(const CMemoryBuffer2* payload);

// "Payload" as the Base64 text of the payload's bytes; no member at all without a payload.
void WriteEnvelopePayload(Json::Value& json, const CMemoryBuffer2* payload);
// The decoded "Payload" member when it is a JSON string; null for a missing member or one of another kind.
std::unique_ptr<CMemoryBuffer2> ReadEnvelopePayload(const CGuardedJsonReader& reader);
