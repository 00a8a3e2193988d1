#pragma once

#include "data/report/shared/BaseStateStream.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

// A marketing package the inbox found, and whether it targets this stall.
struct InboxPackage {
    std::string GUID;
    bool IsTargetedHere = false;
};

// What the marketing manager found in its inbox.
struct InboxPackageLists {
    std::vector<InboxPackage> Campaigns;
    std::vector<InboxPackage> Catalogs;
    std::vector<std::string> Media;
};

// Error code to how often it was seen, ascending by code.
using ErrorCodeMap = std::map<int32_t, int32_t>;

// How one payload field is written, read back and reset.
class PayloadField {
public:
    PayloadField(const char* key)
        : m_key(key)
    {}

    // Written this time only when the condition holds.
    PayloadField& WrittenWhen(bool condition)
    {
        m_written = m_written && condition;
        return *this;
    }
    // An empty text or list is left out.
    PayloadField& OmitEmpty()
    {
        m_empty = Empty::Omitted;
        return *this;
    }
    // An empty text is written as null.
    PayloadField& NullWhenEmpty()
    {
        m_empty = Empty::Null;
        return *this;
    }
    // A new trace does not reset it.
    PayloadField& KeptOnReset()
    {
        m_kept = true;
        return *this;
    }
    // Never written nor read back; only reset.
    PayloadField& Hidden()
    {
        m_written = false;
        m_hidden = true;
        return *this;
    }

    enum class Empty { Written, Omitted, Null };
    const char* Key() const { return m_key; }
    bool IsWritten() const { return m_written; }
    bool IsKept() const { return m_kept; }
    bool IsHidden() const { return m_hidden; }
    Empty EmptyForm() const { return m_empty; }

private:
    const char* m_key;
    bool m_written = true;
    bool m_kept = false;
    bool m_hidden = false;
    Empty m_empty = Empty::Written;
};

// Walks the payload fields of a stream; one walker writes them, one reads them back, one resets them.
class CPayloadVisitor {
public:
    virtual ~CPayloadVisitor() = default;

    template <typename T>
    void operator()(const PayloadField& field, T& value, const std::type_identity_t<T>& reset = T {})
    {
        Visit(field, value, reset);
    }
    // A nested object whose members are the fields visited by members.
    virtual void Object(const PayloadField& field, const std::function<void(CPayloadVisitor&)>& members) = 0;

protected:
    virtual void Visit(const PayloadField& field, std::string& value, const std::string& reset) = 0;
    virtual void Visit(const PayloadField& field, int32_t& value, const int32_t& reset) = 0;
    virtual void Visit(const PayloadField& field, uint32_t& value, const uint32_t& reset) = 0;
    virtual void Visit(const PayloadField& field, float& value, const float& reset) = 0;
    virtual void Visit(const PayloadField& field, bool& value, const bool& reset) = 0;
    virtual void Visit(const PayloadField& field, CSystemTime& value, const CSystemTime& reset) = 0;
    virtual void Visit(const PayloadField& field, Json::Value& value, const Json::Value& reset) = 0;
    virtual void Visit(const PayloadField& field, std::vector<std::string>& value,
                       const std::vector<std::string>& reset) = 0;
    virtual void Visit(const PayloadField& field, std::vector<InboxPackage>& value,
                       const std::vector<InboxPackage>& reset) = 0;
    virtual void Visit(const PayloadField& field, ErrorCodeMap& value, const ErrorCodeMap& reset) = 0;
};

// A stream whose payloads are declared once as a list of fields: the payload getters, the read-back of
// the start payload and the reset all walk that list.
class CPayloadStateStream : public CBaseStateStream {
public:
    using CBaseStateStream::CBaseStateStream;

    void LoadFromJson(const Json::Value& object) override;
    // When a trace is open it ends at the last run's shutdown time.
    void OnDirtyShutdown(const DirtyShutdownInfo& info) override;
    Json::Value& GetStartPayload(Json::Value& out) override;
    Json::Value& GetEndPayload(Json::Value& out) override;
    void ResetTraceData() override;

protected:
    virtual void StartFields(CPayloadVisitor&) {}
    virtual void EndFields(CPayloadVisitor&) {}

    // When an open trace holds another value: close it. Then, when no trace is open and the value may
    // open one: open a trace holding the value.
    template <typename T>
    void SetWhileDifferent(T& field, const T& value, bool valueOpensTrace = true)
    {
        if (IsTraceOpen() && field != value) {
            CloseTraceNow();
        }
        if (!IsTraceOpen() && valueOpensTrace) {
            OpenTraceNow();
            field = value;
        }
    }
};

// A stream with one start payload value; the concrete types name its operations.
template <typename T>
class CValueStateStream : public CPayloadStateStream {
public:
    CValueStateStream(const std::string& id, const std::string& type, ReportCategory category, const char* key,
                      const T& reset = T {})
        : CPayloadStateStream(id, type, category)
        , m_key(key)
        , m_reset(reset)
        , m_value(reset)
    {}
    const T& GetValue() const { return m_value; }

protected:
    void StartFields(CPayloadVisitor& v) override { v(m_key, m_value, m_reset); }
    void RestartWith(const T& value)
    {
        RestartTrace();
        m_value = value;
    }
    void SetValue(const T& value, bool valueOpensTrace = true) { SetWhileDifferent(m_value, value, valueOpensTrace); }

private:
    const char* m_key;
    T m_reset;
    T m_value;
};
