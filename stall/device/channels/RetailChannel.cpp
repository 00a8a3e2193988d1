/*
 * Logs the store's retail messages, posts those that have a route row to the component, and
 * refuses void requests that cannot be read. HandleChannelMessage gets messages that were read
 * into records; HandleUnreadableMessage gets the raw JSON that the record rejected and builds the
 * refusal from it. Packets towards the store are left to the base class.
 */
#include "stall/device/channels/RetailChannel.h"

#include "utilities/JsonRead.h"
#include "utilities/TString.h"
#include "utilities/log_manager/Log_Manager.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"

namespace {

constexpr const char* kRetailChannelCategory = "CHANNEL_RETAIL";

}  // namespace

CRetailChannel::CRetailChannel()
    : CDeviceChannel("retail", kRetailChannelCategory)
{}

void CRetailChannel::HandleChannelMessage(std::unique_ptr<CVOLM4_ChannelMessage> message)
{
    // Escaped copies serve the log lines; the comparisons further down use the message's own type.
    const std::string type = EscapeForLog(message->GetType()).c_str();
    const std::string verb = EscapeForLog(message->GetVerb()).c_str();
    const std::string resource = EscapeForLog(message->GetResource()).c_str();
    LOG_TRACE(kRetailChannelCategory, "Received comm service %s packet for: %s %s", type.c_str(), verb.c_str(),
              resource.c_str());
    if (std::unique_ptr<CAppBusPacket> packet = TranslateMessage(*message)) {
        PostToComponent(std::move(packet));
        return;
    }
    // Reached when no row fits: the message is dropped, and its type decides how that is logged.
    if (message->GetType() == "RQST") {
        LOG_ERROR(kRetailChannelCategory, "Unknown RQST pkt for: %s %s", verb.c_str(), resource.c_str());
    } else if (message->GetType() == "RESP") {
        // Answers nobody waits for vanish silently.
    } else if (message->GetType() == "DATA") {
        LOG_ERROR(kRetailChannelCategory, "Unknown DATA pkt for: %s %s", verb.c_str(), resource.c_str());
    } else if (message->GetType() == "EVT") {
        LOG_ERROR(kRetailChannelCategory, "Unknown EVT pkt for: %s %s", verb.c_str(), resource.c_str());
    } else {
        LOG_WARNING(kRetailChannelCategory, "Unknown packet type received: %s", type.c_str());
    }
}

void CRetailChannel::HandleUnreadableMessage(const Json::Value& json)
{
    // The object test comes first because the members are then looked up by name. Other unreadable
    // messages are dropped without an answer.
    if (!json.isObject() || json["Type"] != "RQST" || json["Verb"] != "POST" ||
        json["Resource"] != "/retail/VoidRequest") {
        return;
    }
    // The store's own record, as it came, with the refusal's "RESOLVED": the store knows its request by it.
    const Json::Value& payload = json["Payload Retail"];
    // Without a usable record the refusal starts from an empty object and carries just the two
    // members set below.
    Json::Value voidInfo =
        payload.isObject() && payload["VoidInfo"].isObject() ? payload["VoidInfo"] : Json::Value(Json::objectValue);
    voidInfo["RESOLVED"] = 4;
    voidInfo["PROBLEM"] = "The void request cannot be read";
    const Json::Value transaction = voidInfo.get("Transaction", Json::Value());
    // A member that is missing or no string is logged as empty text.
    const auto text = [&](const char* key) {
        return transaction.isObject() && transaction[key].isString() ? EscapeForLog(transaction[key].asString())
                                                                     : std::string();
    };
    LOG_ERROR(kRetailChannelCategory, "Void request TKT %s.%s EPS: %s cannot be read; refused.", text("TICKET").c_str(),
              text("SUBTICKET").c_str(), text("EPSNUMBER").c_str());
    CVOLM4_ChannelMessage answer;
    answer.SetChannelId(GetName());
    answer.SetType("RQST");
    answer.SetRequest("POST", "/retail/VoidResolved");
    answer.SetRetailPayload(std::make_unique<CVOLM4_RetailPayload>());
    Json::Value message = answer.ToJson();
    // Put in as raw JSON after ToJson, since the record type that rejected the store's members
    // could not carry them back.
    message["Payload Retail"]["VoidInfo"] = voidInfo;
    SendData(MakeEnvelopePayload(WriteCompactJson(message)));
}

std::unique_ptr<CBaseServiceChannel> CreateRetailChannel() { return std::make_unique<CRetailChannel>(); }
