#pragma once

#include "utilities/JsonRead.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <string>

namespace records_test {

inline Json::Value ParseJson(const std::string& text)
{
    Json::Value value;
    std::string error;
    EXPECT_TRUE(ParseJsonText(text, value, &error)) << text << ": " << error;
    return value;
}

// The store link's compact form: one line, members sorted by key, ending in a line feed.
inline std::string WriteCompact(const Json::Value& value)
{
    Json::FastWriter writer;
    return writer.write(value);
}

// Reads text into a record with its logging FromJson and writes the record back compactly.
template <typename Record>
std::string RoundTrip(const std::string& text, bool* read = nullptr)
{
    Record record;
    const bool ok = record.FromJson(ParseJson(text));
    if (read != nullptr)
        *read = ok;
    return WriteCompact(record.ToJson());
}

} // namespace records_test
