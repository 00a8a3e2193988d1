/*
 * Turns a stream's field lists into JSON, back into members, and back to reset values. A subclass
 * names its fields in StartFields and EndFields, and one of three visitors walks them: the writer
 * for both payloads, the reader for a persisted start payload, the resetter when a trace opens. A
 * field missing from both lists is therefore neither written, restored nor reset here. Loading
 * covers only the start fields, so end fields keep the values they had.
 */
#include "data/report/shared/PayloadStateStream.h"

#include "utilities/JsonRead.h"

#include <cstring>

namespace {

class PayloadWriter : public CPayloadVisitor {
public:
    explicit PayloadWriter(Json::Value& out)
        : m_out(out)
    {
        // Drops whatever the caller's value held, and gives an empty object rather than null when
        // no field is written.
        m_out = Json::Value(Json::objectValue);
    }

    void Object(const PayloadField& field, const std::function<void(CPayloadVisitor&)>& members) override
    {
        // Indexing creates the member, so the check comes first. A group whose members are all
        // left out still appears as an empty object.
        if (field.IsWritten()) {
            PayloadWriter nested(m_out[field.Key()]);
            members(nested);
        }
    }

protected:
    void Visit(const PayloadField& field, std::string& value, const std::string&) override
    {
        // The null form below bypasses Put and its check, so an unwritten field has to leave here.
        if (!field.IsWritten()) {
            return;
        }
        if (value.empty() && field.EmptyForm() == PayloadField::Empty::Omitted) {
            return;
        }
        if (value.empty() && field.EmptyForm() == PayloadField::Empty::Null) {
            m_out[field.Key()] = Json::Value();
            return;
        }
        Put(field, Json::Value(value));
    }
    void Visit(const PayloadField& field, int32_t& value, const int32_t&) override { Put(field, Json::Value(value)); }
    void Visit(const PayloadField& field, uint32_t& value, const uint32_t&) override { Put(field, Json::Value(value)); }
    void Visit(const PayloadField& field, float& value, const float&) override
    {
        // Widening keeps the float's exact value, so 0.1f is written as about 0.10000000149.
        Put(field, Json::Value(static_cast<double>(value)));
    }
    void Visit(const PayloadField& field, bool& value, const bool&) override { Put(field, Json::Value(value)); }
    void Visit(const PayloadField& field, CSystemTime& value, const CSystemTime&) override
    {
        Put(field, Json::Value(std::string(FormatDateTimeT(value))));
    }
    void Visit(const PayloadField& field, Json::Value& value, const Json::Value&) override { Put(field, value); }
    void Visit(const PayloadField& field, std::vector<std::string>& value, const std::vector<std::string>&) override
    {
        // Lists know only the omitted form; an empty list marked for null is still written as an
        // empty array.
        if (value.empty() && field.EmptyForm() == PayloadField::Empty::Omitted) {
            return;
        }
        Json::Value list(Json::arrayValue);
        for (const std::string& text : value) {
            list.append(text);
        }
        Put(field, list);
    }
    void Visit(const PayloadField& field, std::vector<InboxPackage>& value, const std::vector<InboxPackage>&) override
    {
        Json::Value list(Json::arrayValue);
        for (const InboxPackage& package : value) {
            Json::Value entry(Json::objectValue);
            entry["GUID"] = package.GUID;
            entry["IsTargetedHere"] = package.IsTargetedHere;
            list.append(entry);
        }
        Put(field, list);
    }
    void Visit(const PayloadField& field, ErrorCodeMap& value, const ErrorCodeMap&) override
    {
        // The map becomes an array with one object per entry, in the map's own order; an empty map
        // gives an empty array.
        Json::Value list(Json::arrayValue);
        for (const auto& [code, frequency] : value) {
            Json::Value entry(Json::objectValue);
            entry["ErrorCode"] = code;
            entry["Frequency"] = frequency;
            list.append(entry);
        }
        Put(field, list);
    }

private:
    void Put(const PayloadField& field, const Json::Value& value)
    {
        if (field.IsWritten()) {
            m_out[field.Key()] = value;
        }
    }

    Json::Value& m_out;
};

// Takes a key only when it is present with the field's JSON type; anything else leaves the field.
class PayloadReader : public CPayloadVisitor {
public:
    // The value must be an object, which both places that build a reader check first, because find
    // doesn't accept arrays or scalars. Only a reference is held, so the value must outlive the
    // reader.
    explicit PayloadReader(const Json::Value& in)
        : m_in(in)
    {}

    void Object(const PayloadField& field, const std::function<void(CPayloadVisitor&)>& members) override
    {
        const Json::Value* member = Find(field);
        if (member && member->isObject()) {
            PayloadReader nested(*member);
            members(nested);
        }
    }

protected:
    void Visit(const PayloadField& field, std::string& value, const std::string&) override
    {
        if (const Json::Value* member = Find(field); member && member->isString()) {
            value = member->asString();
        }
    }
    void Visit(const PayloadField& field, int32_t& value, const int32_t&) override
    {
        // A number outside the int range, such as 3000000000, fails isInt and leaves the field as
        // it was, where asInt would raise an error.
        if (const Json::Value* member = Find(field); member && member->isInt()) {
            value = member->asInt();
        }
    }
    void Visit(const PayloadField& field, uint32_t& value, const uint32_t&) override
    {
        if (const Json::Value* member = Find(field); member && member->isUInt()) {
            value = member->asUInt();
        }
    }
    void Visit(const PayloadField& field, float& value, const float&) override
    {
        // Integers count as numeric, so a coordinate stored as 12 loads as well as one stored as
        // 12.5.
        if (const Json::Value* member = Find(field); member && member->isNumeric()) {
            value = member->asFloat();
        }
    }
    void Visit(const PayloadField& field, bool& value, const bool&) override
    {
        if (const Json::Value* member = Find(field); member && member->isBool()) {
            value = member->asBool();
        }
    }
    void Visit(const PayloadField& field, CSystemTime& value, const CSystemTime&) override
    {
        if (const Json::Value* member = Find(field); member && member->isString()) {
            value = ParseDateTimeT(member->asString());
        }
    }
    void Visit(const PayloadField& field, Json::Value& value, const Json::Value&) override
    {
        if (const Json::Value* member = Find(field); member && member->isObject()) {
            value = *member;
        }
    }
    void Visit(const PayloadField& field, std::vector<std::string>& value, const std::vector<std::string>&) override
    {
        const Json::Value* member = Find(field);
        if (!member || !member->isArray()) {
            return;
        }
        // Elements are appended to what the field already holds, and those that ConvertJsonToText
        // rejects are skipped without ending the read.
        for (const Json::Value& element : *member) {
            std::string text;
            if (ConvertJsonToText(element, text)) {
                value.push_back(text);
            }
        }
    }
    // Lists of packages and code maps are end payload only: never read back.
    void Visit(const PayloadField&, std::vector<InboxPackage>&, const std::vector<InboxPackage>&) override {}
    void Visit(const PayloadField&, ErrorCodeMap&, const ErrorCodeMap&) override {}

private:
    const Json::Value* Find(const PayloadField& field) const
    {
        // Only the hidden mark is checked, not IsWritten, so reading doesn't depend on a written
        // condition whose members may not be restored yet. An absent key gives null, which the
        // callers test.
        return field.IsHidden() ? nullptr : m_in.find(field.Key(), field.Key() + std::strlen(field.Key()));
    }

    const Json::Value& m_in;
};

// Puts fields back to the reset value listed with them, except kept ones. It doesn't ask whether a
// field is written, so one left out of the payload is reset too.
class PayloadResetter : public CPayloadVisitor {
public:
    void Object(const PayloadField& field, const std::function<void(CPayloadVisitor&)>& members) override
    {
        // A kept group shields its members, whatever their own marks; in other groups each
        // member's mark decides.
        if (!field.IsKept()) {
            members(*this);
        }
    }

protected:
    void Visit(const PayloadField& f, std::string& v, const std::string& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, int32_t& v, const int32_t& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, uint32_t& v, const uint32_t& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, float& v, const float& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, bool& v, const bool& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, CSystemTime& v, const CSystemTime& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, Json::Value& v, const Json::Value& r) override { Reset(f, v, r); }
    void Visit(const PayloadField& f, std::vector<std::string>& v, const std::vector<std::string>& r) override
    {
        Reset(f, v, r);
    }
    void Visit(const PayloadField& f, std::vector<InboxPackage>& v, const std::vector<InboxPackage>& r) override
    {
        Reset(f, v, r);
    }
    void Visit(const PayloadField& f, ErrorCodeMap& v, const ErrorCodeMap& r) override { Reset(f, v, r); }

private:
    template <typename T>
    static void Reset(const PayloadField& field, T& value, const T& reset)
    {
        if (!field.IsKept()) {
            value = reset;
        }
    }
};

}  // namespace

void CPayloadStateStream::LoadFromJson(const Json::Value& object)
{
    CBaseStateStream::LoadFromJson(object);
    // The find below needs an object, so anything else stops here with the payload fields
    // unchanged.
    if (!object.isObject()) {
        return;
    }
    static constexpr char kStartPayload[] = "StartPayload";
    // The end pointer excludes the terminating zero: the array has 13 characters and the key 12.
    const Json::Value* payload = object.find(kStartPayload, kStartPayload + sizeof(kStartPayload) - 1);
    if (payload && payload->isObject()) {
        PayloadReader reader(*payload);
        StartFields(reader);
    }
}

// By default an open trace ends at info.Time, whether or not Dirty or Crashed is set. A stream
// with no open trace is left unchanged.
void CPayloadStateStream::OnDirtyShutdown(const DirtyShutdownInfo& info)
{
    if (IsTraceOpen()) {
        CloseTrace(info.Time);
    }
}

Json::Value& CPayloadStateStream::GetStartPayload(Json::Value& out)
{
    PayloadWriter writer(out);
    StartFields(writer);
    return out;
}

Json::Value& CPayloadStateStream::GetEndPayload(Json::Value& out)
{
    PayloadWriter writer(out);
    EndFields(writer);
    return out;
}

void CPayloadStateStream::ResetTraceData()
{
    CBaseStateStream::ResetTraceData();
    PayloadResetter resetter;
    // Both lists are walked, so an end value of the previous trace, such as a Finished flag,
    // doesn't carry over into the next one.
    StartFields(resetter);
    EndFields(resetter);
}
