/*
 * Declares the message of the retail and carhop channels and the two payloads it can own. A
 * message holds flat routing and status values plus up to one payload of each kind, and a payload
 * holds its own status values plus optional nested records. Ownership runs strictly downwards
 * through unique_ptr: setters take a record, Take methods give it back and Get methods lend a raw
 * pointer. All three classes can be moved but not copied, and each is read from and written to
 * JSON as a whole.
 */
#pragma once

#include "data/volm4/RecordFields.h"

#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>

// Forward declarations are enough for unique_ptr members as long as constructors, destructor and
// moves are defined where the types are complete. Code that uses a record through a Get or Take
// method must include that record's own header.
class CCustomerServiceMessage;
class CVOLM4_CarhopInfo;
class CVOLM4_PaymentInfo;
class CVOLM4_SwipeInfo;
class CVOLM4_Ticket;
class CVOLM4_TransactionInfo;
class CVOLM4_VoidInfo;

// The records a retail channel message carries under "Payload Retail".
class CVOLM4_RetailPayload {
public:
    // Declared here and defaulted in the source file, since the compiler may need to destroy the
    // members if construction fails.
    CVOLM4_RetailPayload();
    ~CVOLM4_RetailPayload();
    // The unique_ptr members could not be copied anyway; deleting the copy makes that explicit.
    CVOLM4_RetailPayload(const CVOLM4_RetailPayload&) = delete;
    CVOLM4_RetailPayload& operator=(const CVOLM4_RetailPayload&) = delete;
    // Has to be declared because a class with a user-declared destructor gets no implicit move.
    // Being noexcept lets containers such as std::vector move payloads when they grow.
    CVOLM4_RetailPayload(CVOLM4_RetailPayload&&) noexcept;
    CVOLM4_RetailPayload& operator=(CVOLM4_RetailPayload&&) noexcept;

    // Returns false when the record is refused and reports the reason itself; the overload with
    // the fault text leaves that to the caller.
    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    // Starts as true, so a sender reporting a failure has to set it to false; filling the status
    // text does not change it.
    void SetSuccess(bool success) { m_success = success; }
    bool GetSuccess() const { return m_success; }
    void SetStatusMsg(const std::string& text) { m_statusMsg = text; }
    const std::string& GetStatusMsg() const { return m_statusMsg; }

    // The setters take ownership, and null empties the slot.
    void SetTicket(std::unique_ptr<CVOLM4_Ticket> ticket);
    void SetPayInfo(std::unique_ptr<CVOLM4_PaymentInfo> info);
    void SetVoidInfo(std::unique_ptr<CVOLM4_VoidInfo> info);
    void SetCustomer(std::unique_ptr<CCustomerServiceMessage> customer);
    void SetSwipeInfo(std::unique_ptr<CVOLM4_SwipeInfo> info);
    // The caller owns the result, which is null when the slot is empty, and the payload no longer
    // holds the record.
    std::unique_ptr<CVOLM4_Ticket> TakeTicket();
    std::unique_ptr<CVOLM4_PaymentInfo> TakePayInfo();
    std::unique_ptr<CVOLM4_VoidInfo> TakeVoidInfo();
    std::unique_ptr<CVOLM4_SwipeInfo> TakeSwipeInfo();
    std::unique_ptr<CCustomerServiceMessage> TakeCustomer();
    // Ownership stays with the payload.
    CVOLM4_Ticket* GetTicket() const { return m_ticket.get(); }
    // Null when no record is held. The pointer is valid until the matching Set or Take call or the
    // end of the payload. It is not const even on a const payload, so changes through it alter the
    // held record.
    CVOLM4_PaymentInfo* GetPayInfo() const { return m_payInfo.get(); }
    CVOLM4_VoidInfo* GetVoidInfo() const { return m_voidInfo.get(); }
    CCustomerServiceMessage* GetCustomer() const { return m_customer.get(); }
    CVOLM4_SwipeInfo* GetSwipeInfo() const { return m_swipeInfo.get(); }

    // -1 stands for no code, so test for it before using the value.
    int32_t GetMobileCode() const { return m_mobileCode; }
    void SetMobileCode(int32_t code) { m_mobileCode = code; }
    bool GetMobileCodeDynamic() const { return m_mobileCodeDynamic; }
    void SetMobileCodeDynamic(bool dynamic) { m_mobileCodeDynamic = dynamic; }
    bool GetBFFConnected() const { return m_bffConnected; }
    void SetBFFConnected(bool connected) { m_bffConnected = connected; }

private:
    // These initial values also serve as the starting point of each JSON read, which begins with a
    // default-constructed payload.
    bool m_success = true;
    std::string m_statusMsg;
    // Null means the record is not there, and ToJson then writes no member for it.
    std::unique_ptr<CVOLM4_Ticket> m_ticket;
    std::unique_ptr<CVOLM4_PaymentInfo> m_payInfo;
    std::unique_ptr<CVOLM4_VoidInfo> m_voidInfo;
    std::unique_ptr<CCustomerServiceMessage> m_customer;
    std::unique_ptr<CVOLM4_SwipeInfo> m_swipeInfo;
    int32_t m_mobileCode = -1;  // -1: none
    bool m_mobileCodeDynamic = false;
    bool m_bffConnected = false;
};

// The records a carhop channel message carries under "Payload Carhop".
class CVOLM4_CarhopPayload {
public:
    CVOLM4_CarhopPayload();
    // Kept out of line because the record types are incomplete in this header.
    ~CVOLM4_CarhopPayload();
    CVOLM4_CarhopPayload(const CVOLM4_CarhopPayload&) = delete;
    CVOLM4_CarhopPayload& operator=(const CVOLM4_CarhopPayload&) = delete;
    // Leaves the source without records but otherwise usable; its plain values remain.
    CVOLM4_CarhopPayload(CVOLM4_CarhopPayload&&) noexcept;
    CVOLM4_CarhopPayload& operator=(CVOLM4_CarhopPayload&&) noexcept;

    bool FromJson(const Json::Value& json);
    // The fault text is an output; the one-argument overload supplies its own string and reports
    // it.
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetSuccess(bool success) { m_success = success; }
    bool GetSuccess() const { return m_success; }
    void SetStatusMsg(const std::string& text) { m_statusMsg = text; }
    const std::string& GetStatusMsg() const { return m_statusMsg; }

    // Ownership passes to the payload, and a record already in that slot is destroyed.
    void SetTicket(std::unique_ptr<CVOLM4_Ticket> ticket);
    void SetPayInfo(std::unique_ptr<CVOLM4_PaymentInfo> info);
    void SetCarhopInfo(std::unique_ptr<CVOLM4_CarhopInfo> info);
    void SetTransInfo(std::unique_ptr<CVOLM4_TransactionInfo> info);
    void SetSwipeInfo(std::unique_ptr<CVOLM4_SwipeInfo> info);
    void SetCustomer(std::unique_ptr<CCustomerServiceMessage> customer);
    // Empties the slot, so a later Get for the same record returns null.
    std::unique_ptr<CVOLM4_Ticket> TakeTicket();
    std::unique_ptr<CVOLM4_PaymentInfo> TakePayInfo();
    std::unique_ptr<CVOLM4_CarhopInfo> TakeCarhopInfo();
    std::unique_ptr<CVOLM4_SwipeInfo> TakeSwipeInfo();
    std::unique_ptr<CCustomerServiceMessage> TakeCustomer();
    // Ownership stays with the payload.
    CVOLM4_Ticket* GetTicket() const { return m_ticket.get(); }
    // Borrowed pointers with the same lifetime as in the retail payload: check for null, and do
    // not keep them across a Set or Take.
    CVOLM4_PaymentInfo* GetPayInfo() const { return m_payInfo.get(); }
    CVOLM4_CarhopInfo* GetCarhopInfo() const { return m_carhopInfo.get(); }
    CVOLM4_TransactionInfo* GetTransInfo() const { return m_transInfo.get(); }
    CVOLM4_SwipeInfo* GetSwipeInfo() const { return m_swipeInfo.get(); }
    CCustomerServiceMessage* GetCustomer() const { return m_customer.get(); }

    int32_t GetMobileCode() const { return m_mobileCode; }
    void SetMobileCode(int32_t code) { m_mobileCode = code; }
    bool GetMobileCodeDynamic() const { return m_mobileCodeDynamic; }
    void SetMobileCodeDynamic(bool dynamic) { m_mobileCodeDynamic = dynamic; }

private:
    // True by default, as in the retail payload, so failure must be set explicitly.
    bool m_success = true;
    std::string m_statusMsg;
    std::unique_ptr<CVOLM4_Ticket> m_ticket;
    std::unique_ptr<CVOLM4_PaymentInfo> m_payInfo;
    std::unique_ptr<CVOLM4_CarhopInfo> m_carhopInfo;
    std::unique_ptr<CVOLM4_TransactionInfo> m_transInfo;
    std::unique_ptr<CVOLM4_SwipeInfo> m_swipeInfo;
    std::unique_ptr<CCustomerServiceMessage> m_customer;
    int32_t m_mobileCode = -1;  // -1: none
    bool m_mobileCodeDynamic = false;
};

// The message of the retail and carhop channels.
class CVOLM4_ChannelMessage {
public:
    CVOLM4_ChannelMessage();
    // Destroys the payloads and with them each record they still own; pointers lent out by either
    // become invalid.
    ~CVOLM4_ChannelMessage();
    CVOLM4_ChannelMessage(const CVOLM4_ChannelMessage&) = delete;
    CVOLM4_ChannelMessage& operator=(const CVOLM4_ChannelMessage&) = delete;
    // The payload objects themselves do not move in memory, so pointers from GetRetailPayload stay
    // valid and now belong to the target message.
    CVOLM4_ChannelMessage(CVOLM4_ChannelMessage&&) noexcept;
    CVOLM4_ChannelMessage& operator=(CVOLM4_ChannelMessage&&) noexcept;

    bool FromJson(const Json::Value& json);
    bool FromJson(const Json::Value& json, std::string& fault);
    Json::Value ToJson() const;

    void SetType(const std::string& type) { m_type = type; }
    // Returns a reference into the message, valid while the message lives and changed by the next
    // SetType. GetVerb and GetResource below return copies instead.
    const std::string& GetType() const { return m_type; }
    void SetChannelId(const std::string& id) { m_channelId = id; }
    const std::string& GetChannelId() const { return m_channelId; }
    void SetRequest(const std::string& verb, const std::string& resource);
    // Byte for byte, case-sensitive.
    bool IsRequest(const std::string& verb, const std::string& resource) const;
    std::string GetVerb() const { return m_verb; }
    std::string GetResource() const { return m_resource; }
    // Independent of the payload's own success flag: setting one does not touch the other.
    void SetStatus(bool status) { m_status = status; }
    bool GetStatus() const { return m_status; }
    void SetStatusDescription(const std::string& text) { m_statusDescription = text; }
    const std::string& GetStatusDescription() const { return m_statusDescription; }

    // Takes ownership; null removes the payload. Setting one kind does not clear the other.
    void SetRetailPayload(std::unique_ptr<CVOLM4_RetailPayload> payload);
    void SetCarhopPayload(std::unique_ptr<CVOLM4_CarhopPayload> payload);
    // Ownership stays with the message.
    CVOLM4_RetailPayload* GetRetailPayload() const { return m_retailPayload.get(); }
    CVOLM4_CarhopPayload* GetCarhopPayload() const { return m_carhopPayload.get(); }

private:
    // Private and static because the entries point to private members; reading and writing share
    // it.
    static const RecordField<CVOLM4_ChannelMessage> kFields[];

    std::string m_type;
    std::string m_verb;
    std::string m_resource;
    // A new message reports a good status until SetStatus(false) is called.
    bool m_status = true;
    std::string m_statusDescription;
    std::string m_channelId;
    // Either, both or neither may be set, so check each getter for null and do not infer one from
    // the other.
    std::unique_ptr<CVOLM4_RetailPayload> m_retailPayload;
    std::unique_ptr<CVOLM4_CarhopPayload> m_carhopPayload;
};
