#include "stall/modules/PaymentResolutionFile.h"

#include "stall/modules/PaymentDriverLog.h"
#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"

#include <json/json.h>

#include <cctype>
#include <fstream>
#include <iterator>
#include <optional>

namespace {

constexpr const char* kPaymentFileName = "paymentresolution.json";
constexpr const char* kVoidFileName = "voidresolution.json";

// The whole file as one JSON object; nothing when it cannot be opened (`found` false) or is not one.
std::optional<Json::Value> ReadJsonObject(const std::string& path, bool& found)
{
    std::ifstream file(path, std::ios::binary);
    found = file.is_open();
    if (!found) {
        return std::nullopt;
    }
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    Json::Value json;
    if (!ParseJsonText(text, json) || !json.isObject()) {
        return std::nullopt;
    }
    return json;
}

template <class Record>
std::unique_ptr<Record> ReadRecord(const std::string& name, const std::string& path)
{
    bool found = false;
    const std::optional<Json::Value> json = ReadJsonObject(path, found);
    if (!found) {
        PAYMENT_DRIVER_LOG(Trace, "(%s) Did not find a Payment Resolution file", name.c_str());
        return nullptr;
    }
    auto record = std::make_unique<Record>();
    std::string fault;
    // A member the record cannot take is as bad as broken JSON: a half-read result must not reach the store.
    if (!json || !record->FromJson(*json, fault)) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Invalid JSON format in the resolutions file", name.c_str());
        return nullptr;
    }
    return record;
}

std::string LowerCase(std::string text)
{
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

}  // namespace

void CPaymentResolutionFiles::Configure(const std::string& driverName, const std::string& rootFolder)
{
    m_name = driverName;
    std::string folder = rootFolder + "/data/stall/payment/";
    // The retail driver keeps the files where they always were; a second driver must not share them.
    if (driverName != "Retail") {
        folder += LowerCase(driverName) + "/";
    }
    m_paymentPath = folder + kPaymentFileName;
    m_voidPath = folder + kVoidFileName;
}

void CPaymentResolutionFiles::LoadResolutionFiles(std::unique_ptr<CVOLM4_PaymentInfo>& paymentResolution,
                                                  std::unique_ptr<CVOLM4_VoidInfo>& voidResolution) const
{
    if (PathExists(m_paymentPath)) {
        paymentResolution = ReadPaymentResolutionFile();
    }
    if (PathExists(m_voidPath)) {
        voidResolution = ReadVoidResolutionFile();
    }
}

std::unique_ptr<CVOLM4_PaymentInfo> CPaymentResolutionFiles::ReadPaymentResolutionFile() const
{
    return ReadRecord<CVOLM4_PaymentInfo>(m_name, m_paymentPath);
}

std::unique_ptr<CVOLM4_VoidInfo> CPaymentResolutionFiles::ReadVoidResolutionFile() const
{
    return ReadRecord<CVOLM4_VoidInfo>(m_name, m_voidPath);
}

bool CPaymentResolutionFiles::WritePaymentResolutionFile(const CVOLM4_PaymentInfo& record) const
{
    return WriteResolutionFile(m_paymentPath, record.ToJson());
}

bool CPaymentResolutionFiles::WriteVoidResolutionFile(const CVOLM4_VoidInfo& record) const
{
    return WriteResolutionFile(m_voidPath, record.ToJson());
}

void CPaymentResolutionFiles::DeletePaymentResolutionFile() const
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Deleting Payment Resolution File", m_name.c_str());
    RemoveFile(m_paymentPath);
}

void CPaymentResolutionFiles::DeleteVoidResolutionFile() const
{
    PAYMENT_DRIVER_LOG(Trace, "(%s) Deleting Void Resolution File", m_name.c_str());
    RemoveFile(m_voidPath);
}

bool CPaymentResolutionFiles::WriteResolutionFile(const std::string& path, const Json::Value& json) const
{
    // StyledWriter ends the text with a line break.
    if (!WriteFileAtomically(path, Json::StyledWriter().write(json), kFileMode, nullptr)) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Could not wrtie the payments resolution file", m_name.c_str());
        return false;
    }
    return true;
}
