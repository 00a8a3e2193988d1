// Every reader of the store link's envelopes and records on one JSON document. A reader may reject what it
// is given, but must never crash, and what a record writes it must read back to the same text.

#include "data/volm4/CustomerServiceMessage.h"
#include "data/volm4/CustomerTicket.h"
#include "data/volm4/CustomerTransaction.h"
#include "data/volm4/FileTransferPackage.h"
#include "data/volm4/MoneyText.h"
#include "data/volm4/PaymentInfo.h"
#include "data/volm4/VOLM4_CarhopInfo.h"
#include "data/volm4/VOLM4_ChannelMessage.h"
#include "data/volm4/VOLM4_FileTransferMessage.h"
#include "data/volm4/VOLM4_NetworkInfo.h"
#include "data/volm4/VOLM4_PackageMessage.h"
#include "data/volm4/VOLM4_SoftwareMessage.h"
#include "data/volm4/VOLM4_SonarInfo.h"
#include "data/volm4/VOLM4_StallScript.h"
#include "data/volm4/VOLM4_SupportMessage.h"
#include "data/volm4/VOLM4_SwipeInfo.h"
#include "data/volm4/VOLM4_Ticket.h"
#include "data/volm4/VOLM4_TransactionInfo.h"
#include "stall/device/channels/CarhopChannel.h"
#include "stall/device/channels/RetailChannel.h"
#include "utilities/JsonRead.h"
#include "utilities/transport/volm_4.0/VOLM4Envelope.h"
#include "utilities/transport/volm_4.0/VOLM4_DeviceCommand.h"
#include "utilities/transport/volm_4.0/VOLM4_ServicePacket.h"

#include <json/json.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

namespace {

// The envelopes report why they reject a text; the records only that they do.
template <typename Record>
bool Read(Record& record, const Json::Value& json)
{
    // The choice falls at compile time: a type whose FromJson takes the JSON alone uses this
    // branch, and the other branch is not compiled for it. A type that offered both forms would be
    // read through this one.
    if constexpr (requires { record.FromJson(json); }) {
        return record.FromJson(json);
    } else {
        // The reason for a rejection is thrown away; the caller acts on the verdict alone.
        std::string fault;
        return record.FromJson(json, fault);
    }
}

// The comparison is between the first and the second writing, not with the input. A record may
// therefore drop or reshape members of the input, as long as its own text comes back unchanged.
template <typename Record>
void ReadWriteReread(const Json::Value& json, const char* name)
{
    Record record;
    if (!Read(record, json))
        return;
    const Json::Value written = record.ToJson();
    // A fresh record, so that a member which was read but not written cannot survive from the
    // first reading and hide the loss.
    Record again;
    if (!Read(again, written)) {
        std::fprintf(stderr, "%s rejects what it wrote\n", name);
        // The trap ends the process by a signal, which the fuzzer takes as a crash and keeps the
        // input for; the line on stderr tells which record it was.
        __builtin_trap();
    }
    if (again.ToJson() != written) {
        std::fprintf(stderr, "%s writes another text after reading its own\n", name);
        __builtin_trap();
    }
}

// The document goes to the readers whatever its shape, so an array or a bare number reaches them
// as well as an object. It is passed as const, so one reader cannot alter what the next one sees.
void RunEveryReader(const Json::Value& json)
{
// The type's name is also turned into the text for the failure message, so the two cannot drift
// apart.
#define VALKO_READ(Record) ReadWriteReread<Record>(json, #Record)
    VALKO_READ(CVOLM4_DeviceCommand);
    VALKO_READ(CVOLM4_ServicePacket);
    VALKO_READ(CVOLM4_SuggestItem);
    VALKO_READ(CVOLM4_EntryModifier);
    VALKO_READ(CVOLM4_TicketEntry);
    VALKO_READ(CVOLM4_Subticket);
    VALKO_READ(CVOLM4_Ticket);
    VALKO_READ(CVOLM4_TransactionInfo);
    VALKO_READ(CVOLM4_PaymentInfo);
    VALKO_READ(CVOLM4_VoidInfo);
    VALKO_READ(CVOLM4_SwipeInfo);
    VALKO_READ(CEmployeeInfo);
    VALKO_READ(CCustomerEntryModifier);
    VALKO_READ(CCustomerTicketEntry);
    VALKO_READ(CCustomerSubticket);
    VALKO_READ(CCustomerTicket);
    VALKO_READ(CCustomerTransaction);
    VALKO_READ(CCustomerInfo);
    VALKO_READ(CVisitStatus);
    VALKO_READ(CCustomerServiceMessage);
    VALKO_READ(CPackageFileEntry);
    VALKO_READ(CFileTransferPackage);
    VALKO_READ(CVOLM4_FileBlock);
    VALKO_READ(CVOLM4_FileTransferMessage);
    VALKO_READ(CVOLM4_PackageMessage);
    VALKO_READ(CVOLM4_SoftwareMessage);
    VALKO_READ(CVOLM4_SonarInfo);
    VALKO_READ(CVOLM4_NetworkInfo);
    VALKO_READ(CVOLM4_StallScript);
    VALKO_READ(CVOLM4_SupportMessage);
    VALKO_READ(CPaymentInfo);
    VALKO_READ(CVOLM4_CarhopInfo);
    VALKO_READ(CVOLM4_RetailPayload);
    VALKO_READ(CVOLM4_CarhopPayload);
    VALKO_READ(CVOLM4_ChannelMessage);
#undef VALKO_READ
}

// A store payload through the retail and carhop channels, translated to the modules' packets by their rows.
void RunDeviceChannels(const std::string& text)
{
    for (auto create : { &CreateRetailChannel, &CreateCarhopChannel }) {
        // The queues are declared before the channel that is given their addresses, so they are
        // destroyed after it.
        CAppBusQueue toModule;
        CAppBusQueue fromModule;
        std::unique_ptr<CBaseServiceChannel> channel = create();
        channel->SetQueues(&toModule, &fromModule);
        // The packet carries the channel's own name, taken from the channel rather than written
        // out for each.
        auto packet = std::make_unique<CVOLM4_ServicePacket>("DATA", "", channel->GetName());
        packet->SetPayload(MakeEnvelopePayload(text));
        channel->PushInbound(std::move(packet));
        channel->Tick();
        toModule.Clear();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    // This runs before the JSON check, so text that is no JSON at all still reaches the channels.
    RunDeviceChannels(text);
    Json::Value json;
    if (!ParseJsonText(text, json))
        return 0;
    RunEveryReader(json);
    // The money readers take text, so a document that is one quoted string, such as "12.50", gets
    // here. The check must come before asString, which throws for an object or an array.
    if (json.isString()) {
        ReadCents(json.asString());
        SubtractMoneyTexts(json.asString(), "1.00");
    }
    return 0;
}
