/*
 * Pins down the JSON text of two nested records: a service packet with a Base64 payload, itself
 * carried as the Base64 payload of a device command. ToText is compared byte for byte, and
 * FromText is fed both readable and unreadable texts, reporting the latter through its return
 * value and a fault text. MakeEnvelopePayload and EnvelopePayloadText turn text into payload
 * buffers and back.
 */
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

// What the store reads: a retail packet wrapped for the stall device, keys in order, Base64 twice over.
TEST(VOLM4EnvelopeTest, AServicePacketTravelsInsideADataDeviceCommandExactly)
{
    CVOLM4_ServicePacket packet("DATA", "", "retail");
    // The line break is part of the payload: its 16 bytes encode to 24 characters, of which the
    // closing Cg== is the break alone.
    packet.SetPayload(MakeEnvelopePayload("{\"Verb\":\"POST\"}\n"));
    const std::string packetText = packet.ToText();
    EXPECT_EQ(packetText,
              "{\"For\":\"\",\"Payload\":\"eyJWZXJiIjoiUE9TVCJ9Cg==\",\"ServiceId\":\"retail\",\"Type\":\"DATA\"}\n");

    CVOLM4_DeviceCommand command("DATA", packet.GetFor());
    command.SetPayload(MakeEnvelopePayload(packetText));
    const std::string commandText = command.ToText();
    EXPECT_EQ(
        commandText,
        "{\"For\":\"\",\"Payload\":\"eyJGb3IiOiIiLCJQYXlsb2FkIjoiZXlKV1pYSmlJam9pVUU5VFZDSjlDZz09IiwiU2VydmljZUlkIjoi"
        "cmV0YWlsIiwiVHlwZSI6IkRBVEEifQo=\",\"Type\":\"DATA\"}\n");
    // Without a payload the key is left out altogether, while For is written even when empty, as
    // above.
    EXPECT_EQ(CVOLM4_DeviceCommand("CMD", "heartbeat").ToText(), "{\"For\":\"heartbeat\",\"Type\":\"CMD\"}\n");

    // And back.
    CVOLM4_DeviceCommand readCommand;
    std::string fault;
    ASSERT_TRUE(readCommand.FromText(commandText, fault)) << fault;
    EXPECT_EQ(readCommand.GetType(), "DATA");
    CVOLM4_ServicePacket readPacket;
    ASSERT_TRUE(readPacket.FromText(EnvelopePayloadText(readCommand.GetPayload()), fault)) << fault;
    EXPECT_EQ(readPacket.GetServiceId(), "retail");
    EXPECT_EQ(EnvelopePayloadText(readPacket.GetPayload()), "{\"Verb\":\"POST\"}\n");
}

// Texts from the store, read as a device command. A text that cannot be read leaves the record as it was.
TEST(VOLM4EnvelopeTest, ReadsWhatTheJsonLibraryCanConvertAndRejectsTheRest)
{
    // An unset payload stands for no payload at all, and an empty string for one of zero bytes.
    // For unreadable rows the last three fields are not looked at.
    struct Case {
        std::string text;
        bool readable;
        const char* type;
        const char* forName;
        std::optional<std::string> payload;
    };
    const Case cases[] = {
        { R"({"Type":"CMD","For":"reboot","Payload":"e30K"})", true, "CMD", "reboot", "{}\n" },
        { R"({"Type":"RESP"})", true, "RESP", "", std::nullopt },
        { "{}", true, "", "", std::nullopt },
        { "null", true, "", "", std::nullopt },
        // The library's own conversions to text.
        { R"({"Type":5,"For":true})", true, "5", "true", std::nullopt },
        { R"({"Type":"DATA","For":null})", true, "DATA", "", std::nullopt },
        // A payload only from a string; an empty one is a payload of no bytes.
        { R"({"Type":"DATA","Payload":7})", true, "DATA", "", std::nullopt },
        { R"({"Type":"DATA","Payload":""})", true, "DATA", "", std::string() },
        { R"({"Type":{"x":1},"For":"a"})", false, "", "", std::nullopt },
        { R"({"Type":"CMD","For":["a"]})", false, "", "", std::nullopt },
        { "[1,2]", false, "", "", std::nullopt },
        { "\"CMD\"", false, "", "", std::nullopt },
        { "{", false, "", "", std::nullopt },
        { "", false, "", "", std::nullopt },
        { std::string(100000, '['), false, "", "", std::nullopt },
    };
    for (const Case& c : cases) {
        // Cut short because one of the texts is 100000 characters long.
        SCOPED_TRACE(c.text.substr(0, 60));
        // Starts from filled fields so that leftovers show: {"Type":"RESP"} must clear For and the
        // payload, while {"Type":"CMD","For":["a"]} must not even set its good Type.
        CVOLM4_DeviceCommand command("before", "before");
        command.SetPayload(MakeEnvelopePayload("kept"));
        std::string fault;
        ASSERT_EQ(command.FromText(c.text, fault), c.readable);
        if (!c.readable) {
            EXPECT_FALSE(fault.empty());
            EXPECT_EQ(command.GetType(), "before");
            EXPECT_EQ(EnvelopePayloadText(command.GetPayload()), "kept");
            continue;
        }
        EXPECT_EQ(command.GetType(), c.type);
        EXPECT_EQ(command.GetFor(), c.forName);
        // A mismatch has to stop the test here, since the payload is read right after on the
        // strength of this check.
        ASSERT_EQ(command.GetPayload() != nullptr, c.payload.has_value());
        if (c.payload) {
            EXPECT_EQ(EnvelopePayloadText(command.GetPayload()), *c.payload);
        }
    }

    CVOLM4_ServicePacket packet;
    std::string fault;
    EXPECT_FALSE(packet.FromText(R"({"Type":"DATA","ServiceId":{"id":"retail"}})", fault));
    // The fault has to name the field that could not be converted.
    EXPECT_NE(fault.find("ServiceId"), std::string::npos) << fault;
}

}  // namespace
