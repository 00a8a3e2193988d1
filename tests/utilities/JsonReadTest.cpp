/*
 * Checks the layer that lets the program read JSON from outside without exceptions or half-written
 * results. ParseJsonText turns text into a value or an error message, the ConvertJsonTo functions
 * coerce a single value and report whether it fits, and CGuardedJsonReader applies such rules to
 * the members of one object. The reader has two manners: its Convert methods coerce and remember
 * the first fault, while its Take methods accept only a matching kind and leave the reader without
 * a fault. Output variables start with recognisable values, so that a refusal can be seen to leave
 * them alone.
 */
#include "utilities/JsonRead.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// Parses text that is meant to be valid. A failure is recorded with the parser's message but does
// not stop the calling test, which goes on with whatever value came back.
Json::Value Parse(const std::string& text)
{
    Json::Value value;
    std::string error;
    EXPECT_TRUE(ParseJsonText(text, value, &error)) << text << ": " << error;
    return value;
}

TEST(ParseJsonText, ReadsJsonAndRejectsTheRestWithoutThrowing)
{
    Json::Value value;
    EXPECT_TRUE(ParseJsonText("{\"a\":[1,2]}", value));
    EXPECT_EQ(value["a"][1].asInt(), 2);

    // Besides broken syntax, the list holds 1e999, which is well formed but too large for a double
    // and must be refused too.
    for (const std::string text : {"", "{", "{\"a\":}", "[1,,2]", "nul", "{\"a\":1e999}"}) {
        std::string error;
        // Filled beforehand so that the null check below proves a failed parse clears the old
        // value.
        value = Json::Value("left over");
        EXPECT_FALSE(ParseJsonText(text, value, &error)) << text;
        EXPECT_FALSE(error.empty()) << text;
        EXPECT_TRUE(value.isNull()) << text;
    }
}

TEST(ParseJsonText, RejectsHostileNestingInsteadOfExhaustingTheStack)
{
    Json::Value value;
    std::string error;
    // 200000 open brackets would mean one level of recursion each in a recursive parser, so the
    // refusal has to come from a depth limit and arrive as an ordinary error.
    EXPECT_FALSE(ParseJsonText(std::string(200000, '['), value, &error));
    EXPECT_FALSE(error.empty());
}

struct ConversionCase {
    const char* json;
    bool converts;
    const char* text;  // expected, when it converts to text
};

TEST(ConvertJsonToText, FollowsTheLibraryAndRefusesContainers)
{
    const ConversionCase cases[] = {
        {"null", true, ""},       {"\"abc\"", true, "abc"}, {"1234", true, "1234"},
        {"-7", true, "-7"},       {"12.5", true, "12.5"},   {"true", true, "true"},
        {"false", true, "false"}, {"[]", false, ""},        {"{}", false, ""},
    };
    for (const ConversionCase& c : cases) {
        std::string out = "untouched";
        // Wrapping the case in an array and taking element 0 gives every case, bare scalars
        // included, a container at the top of the document.
        EXPECT_EQ(ConvertJsonToText(Parse(std::string("[") + c.json + "]")[0], out), c.converts) << c.json;
        EXPECT_EQ(out, c.converts ? c.text : "untouched") << c.json;
    }
}

TEST(ConvertJsonToInteger, TruncatesRealsAndRefusesWhatDoesNotFit)
{
    struct Case {
        const char* json;
        bool converts;
        int32_t value;
    };
    // Reals are cut toward zero, so -12.9 becomes -12. The range limits are exact: 2147483647
    // converts and 2147483648 does not. Text is refused even when it holds digits, while null
    // counts as 0.
    const Case cases[] = {
        {"null", true, 0},          {"true", true, 1},           {"false", true, 0},
        {"12.9", true, 12},         {"-12.9", true, -12},        {"2147483647", true, 2147483647},
        {"-2147483648", true, INT32_MIN}, {"2147483648", false, 0}, {"-2147483649", false, 0},
        {"1e10", false, 0},         {"\"12\"", false, 0},         {"[]", false, 0},
        {"{}", false, 0},
    };
    for (const Case& c : cases) {
        int32_t out = 77;
        EXPECT_EQ(ConvertJsonToInt32(Parse(std::string("[") + c.json + "]")[0], out), c.converts) << c.json;
        // A refused case must leave the 77 in place, so its value column is not used.
        EXPECT_EQ(out, c.converts ? c.value : 77) << c.json;
    }

    int64_t wide = 0;
    uint64_t unsignedWide = 0;
    EXPECT_TRUE(ConvertJsonToInt64(Parse("[9223372036854775807]")[0], wide));
    EXPECT_EQ(wide, INT64_MAX);
    // One past the largest signed value. The reals that follow are also just out of range: 9.3e18
    // exceeds about 9.22e18, and 1.9e19 exceeds about 1.84e19.
    EXPECT_FALSE(ConvertJsonToInt64(Parse("[9223372036854775808]")[0], wide));
    EXPECT_FALSE(ConvertJsonToInt64(Parse("[9.3e18]")[0], wide));
    EXPECT_TRUE(ConvertJsonToUInt64(Parse("[18446744073709551615]")[0], unsignedWide));
    EXPECT_EQ(unsignedWide, UINT64_MAX);
    EXPECT_FALSE(ConvertJsonToUInt64(Parse("[-1]")[0], unsignedWide));
    EXPECT_FALSE(ConvertJsonToUInt64(Parse("[1.9e19]")[0], unsignedWide));
}

TEST(ConvertJsonToBool, NumbersAreTrueWhenNotZeroAndTextsDoNotConvert)
{
    struct Case {
        const char* json;
        bool converts;
        bool value;
    };
    const Case cases[] = {
        {"null", true, false}, {"1", true, true},        {"0", true, false}, {"0.5", true, true},
        {"true", true, true},  {"\"true\"", false, false}, {"[]", false, false}, {"{}", false, false},
    };
    for (const Case& c : cases) {
        bool out = false;
        EXPECT_EQ(ConvertJsonToBool(Parse(std::string("[") + c.json + "]")[0], out), c.converts) << c.json;
        // Refused cases list false because out starts as false and is not written.
        EXPECT_EQ(out, c.value) << c.json;
    }
}

TEST(GuardedJsonReader, ConvertReadsDefaultsForMissingMembersAndKeepsTheFirstFault)
{
    const Json::Value object = Parse(R"({"Stall":"12","Total":12.5,"Flag":1,"List":[1]})");
    CGuardedJsonReader reader(object);
    std::string total;
    int32_t missing = 5;
    bool flag = false;
    int32_t stall = 9;
    std::string list = "kept";

    EXPECT_TRUE(reader.ConvertText("Total", total));
    // A missing member converts like null: the call succeeds and replaces the 5 with 0.
    EXPECT_TRUE(reader.ConvertInt32("Missing", missing));
    EXPECT_TRUE(reader.ConvertBool("Flag", flag));
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(total, "12.5");
    EXPECT_EQ(missing, 0);
    EXPECT_TRUE(flag);

    EXPECT_FALSE(reader.ConvertInt32("Stall", stall));
    // This second failure also returns false, yet the fault text checked below still names
    // "Stall", because the first fault is kept.
    EXPECT_FALSE(reader.ConvertText("List", list));
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(stall, 9);
    EXPECT_EQ(list, "kept");
    EXPECT_EQ(reader.Fault(), "member \"Stall\": string where int32 expected");
}

TEST(GuardedJsonReader, TakeStoresOnlyMembersOfTheExpectedKindAndNeverFaults)
{
    // Int is written 12.0 and is accepted as whole, unlike 12.5. Big, 3000000000, is above the
    // int32 limit of 2147483647 but fits in int64.
    const Json::Value object =
        Parse(R"({"Text":"a","NotText":5,"Int":12.0,"Real":12.5,"Big":3000000000,"Flag":true,"NotFlag":1})");
    CGuardedJsonReader reader(object);
    std::string text;
    std::string notText = "keep";
    int32_t whole = 0;
    int32_t real = -1;
    int32_t big = -1;
    int64_t big64 = 0;
    bool flag = false;
    bool notFlag = false;

    EXPECT_TRUE(reader.TakeText("Text", text));
    EXPECT_FALSE(reader.TakeText("NotText", notText));
    EXPECT_TRUE(reader.TakeInt32("Int", whole));
    EXPECT_FALSE(reader.TakeInt32("Real", real));
    EXPECT_FALSE(reader.TakeInt32("Big", big));
    EXPECT_TRUE(reader.TakeInt64("Big", big64));
    EXPECT_TRUE(reader.TakeBool("Flag", flag));
    EXPECT_FALSE(reader.TakeBool("NotFlag", notFlag));
    // Four refusals have happened by now and none counts as a fault, which suits optional members.
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(text, "a");
    EXPECT_EQ(notText, "keep");
    EXPECT_EQ(whole, 12);
    EXPECT_EQ(real, -1);
    EXPECT_EQ(big, -1);
    EXPECT_EQ(big64, 3000000000);
    EXPECT_TRUE(flag);
    EXPECT_FALSE(notFlag);
}

TEST(GuardedJsonReader, RecordsMustBeObjectsOrNull)
{
    EXPECT_TRUE(CGuardedJsonReader(Json::Value()).Ok());
    EXPECT_FALSE(CGuardedJsonReader(Parse("[1]")).Ok());
    EXPECT_FALSE(CGuardedJsonReader(Parse("[\"x\"]")[0]).Ok());

    const Json::Value object = Parse(R"({"Obj":{},"Null":null,"Arr":[],"Num":1})");
    CGuardedJsonReader reader(object);
    EXPECT_NE(reader.FindRecord("Obj"), nullptr);
    // A null member is found as a record, so a null pointer here means absent, not null.
    EXPECT_NE(reader.FindRecord("Null"), nullptr);
    EXPECT_EQ(reader.FindRecord("Missing"), nullptr);
    // Asking for an array where an object stands returns null without a fault, as the Ok check
    // below confirms. FindRecord is stricter: a number in place of a record faults the reader, so
    // that call has to come last.
    EXPECT_EQ(reader.FindArray("Obj"), nullptr);
    EXPECT_NE(reader.FindArray("Arr"), nullptr);
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.FindRecord("Num"), nullptr);
    EXPECT_FALSE(reader.Ok());
}

} // namespace
