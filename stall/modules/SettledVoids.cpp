/*
 * Holds finished voids in a bounded list and mirrors it to a JSON array on disk. Configure sets
 * the path, so it comes before Load, Add and ForgetSale. Load fills the list, Find searches it,
 * and Add and ForgetSale change it and then rewrite the whole file. RequestedCents supplies the
 * amount both when a void is stored and when one is looked up, so the two sides compare alike.
 */
#include "stall/modules/SettledVoids.h"

#include "stall/modules/PaymentDriverLog.h"
#include "stall/modules/PaymentResolutionFile.h"
#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"

#include <json/json.h>

#include <fstream>
#include <sstream>

namespace {

constexpr const char* kFileName = "settledvoids.json";
constexpr const char* kRequestedEps = "REQUESTEDEPS";
constexpr const char* kRequestedAmount = "REQUESTEDAMOUNT";
constexpr const char* kVoidInfo = "VoidInfo";

}  // namespace

void CSettledVoids::Configure(const std::string& driverName, const std::string& folder)
{
    m_name = driverName;
    m_path = folder + kFileName;
}

void CSettledVoids::Load()
{
    // Cleared before the early returns, so that they leave nothing from an earlier load.
    m_entries.clear();
    if (!PathExists(m_path)) {
        return;
    }
    std::ifstream file(m_path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    Json::Value json;
    // An empty file ends here too: streaming no characters sets the fail bit on text.
    if (!file || !text || !ParseJsonText(text.str(), json) || !json.isArray()) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Invalid JSON format in the settled voids file", m_name.c_str());
        return;
    }
    for (const Json::Value& item : json) {
        Entry entry;
        std::string fault;
        // The object check comes first because JsonCpp refuses a key lookup on a number or string.
        // One bad item discards the whole list, not just itself.
        if (!item.isObject() || !ConvertJsonToText(item[kRequestedEps], entry.requestedEps) ||
            !entry.result.FromJson(item[kVoidInfo], fault) ||
            (item.isMember(kRequestedAmount) && !item[kRequestedAmount].isInt())) {
            PAYMENT_DRIVER_LOG(Error, "(%s) Invalid JSON format in the settled voids file", m_name.c_str());
            m_entries.clear();
            return;
        }
        // A file from before amounts were kept: the amount the host voided.
        entry.requestedCents =
            item.isMember(kRequestedAmount) ? item[kRequestedAmount].asInt() : entry.result.GetVoidAmount();
        // File order is kept, oldest first, which the backward search in Find and the trimming in
        // Add rely on.
        m_entries.push_back(std::move(entry));
    }
}

int32_t CSettledVoids::RequestedCents(const CVOLM4_VoidInfo& request)
{
    // Authorised 1500 and voided 1200 gives 1500; authorised 0 and voided 1200 gives 1200.
    return request.GetVoidAmountAuthorized() != 0 ? request.GetVoidAmountAuthorized() : request.GetVoidAmount();
}

const CVOLM4_VoidInfo* CSettledVoids::Find(const CVOLM4_VoidInfo& request) const
{
    const std::string eps = request.GetEpsNumber();
    // Newest first, so when several entries match, the latest result answers.
    for (auto entry = m_entries.rbegin(); entry != m_entries.rend(); ++entry) {
        if (entry->result.GetTicket() == request.GetTicket() &&
            (entry->requestedEps == eps || entry->result.GetEpsNumber() == eps) &&
            entry->requestedCents == RequestedCents(request)) {
            // Points into m_entries: a later Load, Add or ForgetSale may remove the entry, so the
            // caller must not keep the pointer across them.
            return &entry->result;
        }
    }
    return nullptr;
}

void CSettledVoids::Add(const CVOLM4_VoidInfo& request, const CVOLM4_VoidInfo& result)
{
    // Duplicates are not merged; a repeated void becomes a second entry, which Find meets first.
    m_entries.push_back(Entry { request.GetEpsNumber(), RequestedCents(request), result });
    while (m_entries.size() > kKept) {
        m_entries.pop_front();
    }
    Write();
}

void CSettledVoids::ForgetSale(const std::string& ticket, const std::string& eps)
{
    // Unlike in Find, the amount is not compared: voids of any amount under this ticket and EPS
    // number go.
    const size_t removed = std::erase_if(m_entries, [&](const Entry& entry) {
        return entry.result.GetTicket() == ticket && (entry.requestedEps == eps || entry.result.GetEpsNumber() == eps);
    });
    if (removed > 0) {
        PAYMENT_DRIVER_LOG(Info, "(%s) A new sale on TKT %s EPS: %s; the void settled under them no longer answers.",
                           m_name.c_str(), PD_TEXT(ticket), PD_TEXT(eps));
        Write();
    }
}

void CSettledVoids::Write() const
{
    Json::Value json(Json::arrayValue);
    for (const Entry& entry : m_entries) {
        Json::Value item(Json::objectValue);
        item[kRequestedEps] = entry.requestedEps;
        item[kRequestedAmount] = entry.requestedCents;
        item[kVoidInfo] = entry.result.ToJson();
        json.append(item);
    }
    // The receipts it holds are kept like the resolution files'.
    if (!WriteFileAtomically(m_path, Json::StyledWriter().write(json), CPaymentResolutionFiles::kFileMode, nullptr)) {
        // The list in memory stays as it is, and the next write that succeeds carries this change
        // too.
        PAYMENT_DRIVER_LOG(Error, "(%s) Could not write the settled voids file", m_name.c_str());
    }
}
