/*
 * Pins the JSON of support messages and of the network, sonar and script records. Valid texts run
 * through ExpectRoundTrips, which reads, writes and compares; malformed ones must be refused
 * without altering the message. Payload members are read strictly, while an unknown payload, or a
 * Payloads member that is no object, is passed over. Further tests cover the limit on script
 * counts, the replacing and clearing of payloads, and the matching of requests.
 */
#include "data/volm4/PaymentInfo.h"
#include "data/volm4/RecordJsonText.h"
#include "data/volm4/VOLM4_NetworkInfo.h"
#include "data/volm4/VOLM4_SonarInfo.h"
#include "data/volm4/VOLM4_StallScript.h"
#include "data/volm4/VOLM4_SupportMessage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace support_records_test {

namespace {

using records_test::ParseJson;
using records_test::RoundTrip;
using records_test::WriteCompact;

struct TextCase {
    // The texts are owned strings and not pointers, because several rows join theirs from pieces
    // that are temporaries.
    std::string name;
    std::string (*roundTrip)(const std::string&, bool*);
    std::string input;
    std::string expected;  // empty: the input itself
};

// Runs the rows without stopping at a failure. The line feed is added here because the writer ends
// with one and the rows do not.
void ExpectRoundTrips(const std::vector<TextCase>& cases)
{
    for (const TextCase& c : cases) {
        bool read = false;
        EXPECT_EQ(c.roundTrip(c.input, &read), (c.expected.empty() ? c.input : c.expected) + "\n") << c.name;
        EXPECT_TRUE(read) << c.name;
    }
}

// SignalStrength is a text although it looks like a number; the malformed cases below rely on
// that.
const std::string kNetwork =
    R"({"AdapterState":"Connected","Gateway":"10.0.0.1","IP":"10.0.0.21","PrimaryDNS":"10.0.0.1","SecondaryDNS":"","SignalStrength":"78","SubnetMask":"255.255.255.0"})";

// A fragment without outer braces, for joining into a message. The plain payload members are
// written even when empty and ConfigUpdate as null, while the sonar, wireless and payment records
// are left out when not held.
const std::string kEmptyPayloads =
    R"("Payloads":{"Chunk":"","ChunkLength":0,"ConfigUpdate":null,"FileIdentifier":"","FilePath":"","FileSize":0,"Gzipped":false})";

// A message with no payloads and the given top-level texts after "Payloads".
std::string BareMessage(const std::string& rest)
{
    // The writer sorts members by key, so "Payloads" comes first here and the rest has to be in
    // order as well.
    return "{" + kEmptyPayloads + "," + rest + "}";
}

TEST(SupportRecords, RoundTripByteForByte)
{
    // Success is false when absent, unlike in a software message. In the script rows, a number
    // missing below Count becomes an empty text, so the later scripts keep their places: "a", "",
    // "c". A negative count acts as zero, and 12 and true become the texts "12" and "true".
    ExpectRoundTrips({
        {"file chunk", RoundTrip<CVOLM4_SupportMessage>,
         R"({"Payloads":{"Chunk":"H4sIAAAAAAAA","ChunkLength":9,"ConfigUpdate":null,"FileIdentifier":"f-17","FilePath":"/logs/stall.log","FileSize":65545,"Gzipped":true},"Resource":"/stall/file","Status":"","Success":true,"Type":"DATA","Verb":"POST"})",
         ""},
        {"wireless, sonar and configuration", RoundTrip<CVOLM4_SupportMessage>,
         R"({"Payloads":{"Chunk":"","ChunkLength":0,"ConfigUpdate":{"Setup":{"StallNumber":4}},"FileIdentifier":"","FilePath":"","FileSize":0,"Gzipped":false,"SonarInfo":{"Status":"Active"},"WirelessInfo":)"
             + kNetwork + R"(},"Resource":"/wireless/info","Status":"","Success":true,"Type":"DATA","Verb":"POST"})",
         ""},
        {"failed request", RoundTrip<CVOLM4_SupportMessage>,
         BareMessage(R"("Resource":"/stall/file","Status":"File not found","Success":false,"Type":"RESP","Verb":"GET")"), ""},
        {"new message", RoundTrip<CVOLM4_SupportMessage>, R"({"Success":true})",
         BareMessage(R"("Resource":"","Status":"","Success":true,"Type":"","Verb":"")")},
        {"missing success reads false", RoundTrip<CVOLM4_SupportMessage>, R"({"Verb":"CANCEL"})",
         BareMessage(R"("Resource":"","Status":"","Success":false,"Type":"","Verb":"CANCEL")")},
        {"payloads of another kind carry nothing", RoundTrip<CVOLM4_SupportMessage>, R"({"Payloads":[1],"Success":true})",
         BareMessage(R"("Resource":"","Status":"","Success":true,"Type":"","Verb":"")")},
        {"unknown payloads are skipped", RoundTrip<CVOLM4_SupportMessage>, R"({"Payloads":{"Extra":[1,2]},"Success":true})",
         BareMessage(R"("Resource":"","Status":"","Success":true,"Type":"","Verb":"")")},
        {"network info", RoundTrip<CVOLM4_NetworkInfo>, kNetwork, ""},
        {"sonar info", RoundTrip<CVOLM4_SonarInfo>, R"({"Status":"Inactive"})", ""},
        {"script", RoundTrip<CVOLM4_StallScript>,
         R"({"Count":2,"Script0":"echo one","Script1":"{\"Dest\":\"/x\",\"Src\":\"a.log\"}"})", ""},
        {"script with a gap", RoundTrip<CVOLM4_StallScript>, R"({"Count":3,"Script0":"a","Script2":"c"})",
         R"({"Count":3,"Script0":"a","Script1":"","Script2":"c"})"},
        {"script count of zero", RoundTrip<CVOLM4_StallScript>, R"({"Count":0,"Script0":"a"})", R"({"Count":0})"},
        {"negative script count", RoundTrip<CVOLM4_StallScript>, R"({"Count":-4,"Script0":"a"})", R"({"Count":0})"},
        {"null script", RoundTrip<CVOLM4_StallScript>, "null", R"({"Count":0})"},
        {"converted script texts", RoundTrip<CVOLM4_StallScript>, R"({"Count":2.0,"Script0":12,"Script1":true})",
         R"({"Count":2,"Script0":"12","Script1":"true"})"},
    });
}

// A far larger "Count" would have appended that many texts, each run as a script.
TEST(SupportRecords, ScriptCountIsBoundByTheScriptsPresent)
{
    // Count claims over two billion scripts but two are present, so two are kept.
    CVOLM4_StallScript script;
    ASSERT_TRUE(script.FromJson(ParseJson(R"({"Count":2147483647,"Script0":"a","Script1":"b"})")));
    EXPECT_EQ(script.GetCount(), 2);
    EXPECT_EQ(script.GetScript(1), "b");
    // An index past the end or below zero gives an empty text, so callers cannot tell it from a
    // script that is empty.
    EXPECT_EQ(script.GetScript(2), "");
    EXPECT_EQ(script.GetScript(-1), "");

    // Script numbers far beyond what the message holds are no list.
    EXPECT_FALSE(script.FromJson(ParseJson(R"({"Count":2147483647,"Script2000000000":"x"})")));
    // The refused read leaves the two scripts from the first one in place.
    EXPECT_EQ(script.GetCount(), 2);
}

TEST(SupportRecords, MalformedRecordsAreRejected)
{
    // Payload texts are not converted from other kinds: the number 5, null and false are all
    // refused, although a script text accepts a number. A SonarInfo without Status is refused too.
    // A fault inside a nested record, such as the tip "150", rejects the whole message.
    const char* messages[] = {
        R"({"Success":"yes"})",
        R"({"Verb":["GET"]})",
        R"({"Resource":{}})",
        R"({"Payloads":{"Chunk":5}})",
        R"({"Payloads":{"Chunk":null}})",
        R"({"Payloads":{"FilePath":false}})",
        R"({"Payloads":{"FileIdentifier":1.5}})",
        R"({"Payloads":{"ChunkLength":"9"}})",
        R"({"Payloads":{"FileSize":4294967296}})",
        R"({"Payloads":{"Gzipped":[]}})",
        R"({"Payloads":{"SonarInfo":{"Status":3}}})",
        R"({"Payloads":{"SonarInfo":{}}})",
        R"({"Payloads":{"SonarInfo":"on"}})",
        R"({"Payloads":{"WirelessInfo":{"IP":null}}})",
        R"({"Payloads":{"WirelessInfo":[]}})",
        R"({"Payloads":{"PaymentInfo":5}})",
        R"({"Payloads":{"PaymentInfo":{"TipAmount":"150"}}})",
        R"(7)",
    };
    for (const char* text : messages) {
        CVOLM4_SupportMessage message;
        // Marks the message, so that a failed read which had already overwritten something would
        // show.
        message.SetType("kept");
        EXPECT_FALSE(message.FromJson(ParseJson(text))) << text;
        EXPECT_EQ(message.GetType(), "kept") << text;
    }
    const char* scripts[] = {R"({"Count":"3"})", R"({"Count":1,"Script0":[]})", R"({"Count":1,"Script0":{}})", R"("x")", "[]"};
    for (const char* text : scripts)
        EXPECT_FALSE(CVOLM4_StallScript().FromJson(ParseJson(text))) << text;
    std::string network = kNetwork;
    // The four characters replaced are the quoted "78", leaving a bare number where a text is
    // required. If that value is changed in kNetwork, find yields npos and replace throws.
    network.replace(network.find(R"("78")"), 4, "78");
    EXPECT_FALSE(CVOLM4_NetworkInfo().FromJson(ParseJson(network)));
}

TEST(SupportRecords, ReadingDropsThePayloadsHeldBefore)
{
    CVOLM4_SupportMessage message;
    // Wireless info and a chunk are set first, neither of which the text below mentions. Both must
    // be gone after the read, so payloads are replaced as a whole and never merged.
    message.SetWirelessInfo(std::make_unique<CVOLM4_NetworkInfo>());
    message.SetChunk("abc");
    ASSERT_TRUE(message.FromJson(ParseJson(R"({"Payloads":{"PaymentInfo":{"Operation":"ECHO"}}})")));
    EXPECT_EQ(message.GetWirelessInfo(), nullptr);
    EXPECT_EQ(message.GetChunk(), "");
    // ASSERT stops the test here, since the next line follows the pointer.
    ASSERT_NE(message.GetPaymentInfo(), nullptr);
    EXPECT_EQ(message.GetPaymentInfo()->GetOperation(), "ECHO");

    message.SetChunk("abc");
    message.SetStatus("Busy");
    message.SetFailed();
    // Clear empties the payloads alone: the status "Busy" and the failure flag outlast it, so a
    // reply can drop its data and still report the outcome.
    message.Clear();
    EXPECT_EQ(message.GetPaymentInfo(), nullptr);
    EXPECT_EQ(message.GetChunk(), "");
    EXPECT_EQ(message.GetStatus(), "Busy");
    EXPECT_FALSE(message.GetSuccess());
}

TEST(SupportRecords, RequestsMatchExactly)
{
    CVOLM4_SupportMessage message;
    // Both parts are compared exactly, so a verb in lower case or a trailing slash makes a
    // different request.
    message.SetRequest("get", "/stall/file");
    EXPECT_FALSE(message.IsRequest("GET", "/stall/file"));
    message.SetRequest("GET", "/stall/file");
    EXPECT_TRUE(message.IsRequest("GET", "/stall/file"));
    EXPECT_FALSE(message.IsRequest("GET", "/stall/file/"));
}

} // namespace

}  // namespace support_records_test
