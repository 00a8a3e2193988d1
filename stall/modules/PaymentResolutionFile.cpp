#include "stall/modules/PaymentResolutionFile.h"

#include "stall/modules/PaymentDriverLog.h"
#include "utilities/FileSystem.h"
#include "utilities/JsonRead.h"
#include "utilities/TString.h"

#include <json/json.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <functional>

namespace {

constexpr const char* kPaymentFileName = "paymentresolution.json";
constexpr const char* kVoidFileName = "voidresolution.json";
constexpr const char* kVoidRequestFileName = "voidrequest.json";

enum class ReadOutcome { Read, Missing, Unreadable, Invalid };

// The whole file's bytes; a failed read (an I/O error, a folder in its place) says why in `fault`.
ReadOutcome ReadWholeFile(const std::string& path, std::string& text, std::string& fault)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return errno == ENOENT ? ReadOutcome::Missing : (fault = std::strerror(errno), ReadOutcome::Unreadable);
    }
    char chunk[4096];
    for (;;) {
        const ssize_t count = read(fd, chunk, sizeof(chunk));
        if (count > 0) {
            text.append(chunk, static_cast<size_t>(count));
        } else if (count == 0) {
            break;
        } else if (errno != EINTR) {
            fault = std::strerror(errno);
            close(fd);
            return ReadOutcome::Unreadable;
        }
    }
    close(fd);
    return ReadOutcome::Read;
}

constexpr const char* kClaimedPaidKey = "CLAIMEDPAID";

// `root`, when given, gets the whole object read, for what the stall keeps beside the record.
template <class Record>
ReadOutcome ReadRecord(const std::string& name, const std::string& path, std::unique_ptr<Record>& record,
                       Json::Value* root = nullptr)
{
    std::string text;
    std::string fault;
    const ReadOutcome outcome = ReadWholeFile(path, text, fault);
    if (outcome == ReadOutcome::Missing) {
        PAYMENT_DRIVER_LOG(Trace, "(%s) Did not find a Payment Resolution file", name.c_str());
        return outcome;
    }
    if (outcome == ReadOutcome::Unreadable) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Could not read the resolutions file %s: %s", name.c_str(),
                           EscapeForLog(path).c_str(), fault.c_str());
        return outcome;
    }
    Json::Value json;
    auto read = std::make_unique<Record>();
    std::string memberFault;
    // A member the record cannot take is as bad as broken JSON: a half-read result must not reach the store.
    if (!ParseJsonText(text, json) || !json.isObject() || !read->FromJson(json, memberFault)) {
        PAYMENT_DRIVER_LOG(Error, "(%s) Invalid JSON format in the resolutions file", name.c_str());
        return ReadOutcome::Invalid;
    }
    record = std::move(read);
    if (root) {
        *root = std::move(json);
    }
    return ReadOutcome::Read;
}

CPaymentResolutionFiles::PaymentNotes ReadPaymentNotes(const std::string& name, const Json::Value& root)
{
    CPaymentResolutionFiles::PaymentNotes notes;
    if (!root.isMember(kClaimedPaidKey)) {
        return notes;
    }
    // A note that does not read says nothing: the result itself must still reach the store.
    const Json::Value& paid = root[kClaimedPaidKey];
    if (paid.isIntegral() && paid.isInt64() && paid.asInt64() >= 0 && paid.asInt64() <= INT32_MAX) {
        notes.claimedPaidCents = paid.asInt64();
    } else {
        PAYMENT_DRIVER_LOG(Warning, "(%s) Ignoring an unreadable %s in the resolutions file", name.c_str(),
                           kClaimedPaidKey);
    }
    return notes;
}

// Moves a file that cannot be read out of the way, so that the next result can be written in its place;
// it is kept beside it for a person to look at.
void SetAside(const std::string& name, const std::string& path)
{
    const std::string aside = path + ".unreadable-" + std::to_string(std::time(nullptr));
    if (std::rename(path.c_str(), aside.c_str()) == 0) {
        PAYMENT_DRIVER_LOG(Warning, "(%s) Unreadable resolutions file kept aside as %s", name.c_str(),
                           EscapeForLog(aside).c_str());
    } else {
        PAYMENT_DRIVER_LOG(Error, "(%s) Could not set the unreadable resolutions file %s aside: %s", name.c_str(),
                           EscapeForLog(path).c_str(), std::strerror(errno));
    }
}

// One file into one held record. A record already held is never given up for what is on disk: it is the
// newest result there is, and the file is written again from it when the file does not read back. True when the
// slot was empty and took what the file gave (null when it gave nothing); `root` gets the object read then.
template <class Record>
bool LoadRecord(const std::string& name, const std::string& path, std::unique_ptr<Record>& held,
                const std::function<bool(const Record&)>& write, Json::Value* root = nullptr)
{
    std::unique_ptr<Record> read;
    const ReadOutcome outcome = ReadRecord(name, path, read, root);
    if (outcome == ReadOutcome::Unreadable) {
        SetAside(name, path);
    }
    if (!held) {
        held = std::move(read);
        return true;
    }
    if (outcome == ReadOutcome::Unreadable || outcome == ReadOutcome::Invalid) {
        PAYMENT_DRIVER_LOG(Warning, "(%s) Keeping the result held in memory and writing its file again", name.c_str());
        write(*held);
    }
    return false;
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
    m_voidRequestPath = folder + kVoidRequestFileName;
}

void CPaymentResolutionFiles::LoadResolutionFiles(std::unique_ptr<CVOLM4_PaymentInfo>& paymentResolution,
                                                  std::unique_ptr<CVOLM4_VoidInfo>& voidResolution,
                                                  PaymentNotes* paymentNotes) const
{
    if (PathExists(m_paymentPath)) {
        const PaymentNotes heldNotes = paymentNotes ? *paymentNotes : PaymentNotes {};
        Json::Value root;
        const bool taken = LoadRecord<CVOLM4_PaymentInfo>(
            m_name, m_paymentPath, paymentResolution,
            [&](const CVOLM4_PaymentInfo& r) { return WritePaymentResolutionFile(r, heldNotes); }, &root);
        if (taken && paymentNotes) {
            *paymentNotes = paymentResolution ? ReadPaymentNotes(m_name, root) : PaymentNotes {};
        }
    }
    if (PathExists(m_voidPath)) {
        LoadRecord<CVOLM4_VoidInfo>(m_name, m_voidPath, voidResolution,
                                    [this](const CVOLM4_VoidInfo& r) { return WriteVoidResolutionFile(r); });
    }
}

std::unique_ptr<CVOLM4_PaymentInfo> CPaymentResolutionFiles::ReadPaymentResolutionFile(PaymentNotes* notes) const
{
    std::unique_ptr<CVOLM4_PaymentInfo> record;
    Json::Value root;
    ReadRecord(m_name, m_paymentPath, record, &root);
    if (notes) {
        *notes = record ? ReadPaymentNotes(m_name, root) : PaymentNotes {};
    }
    return record;
}

std::unique_ptr<CVOLM4_VoidInfo> CPaymentResolutionFiles::ReadVoidResolutionFile() const
{
    std::unique_ptr<CVOLM4_VoidInfo> record;
    ReadRecord(m_name, m_voidPath, record);
    return record;
}

bool CPaymentResolutionFiles::WritePaymentResolutionFile(const CVOLM4_PaymentInfo& record, const PaymentNotes& notes,
                                                         bool quiet) const
{
    // One write holds the result and its notes: a stop at any point leaves both or the file before them.
    Json::Value json = record.ToJson();
    if (notes.claimedPaidCents) {
        json[kClaimedPaidKey] = Json::Int64 { *notes.claimedPaidCents };
    }
    return WriteResolutionFile(m_paymentPath, json, quiet);
}

bool CPaymentResolutionFiles::WriteVoidResolutionFile(const CVOLM4_VoidInfo& record, bool quiet) const
{
    return WriteResolutionFile(m_voidPath, record.ToJson(), quiet);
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

bool CPaymentResolutionFiles::WriteVoidRequestFile(const CVOLM4_VoidInfo& request) const
{
    return WriteResolutionFile(m_voidRequestPath, request.ToJson());
}

std::unique_ptr<CVOLM4_VoidInfo> CPaymentResolutionFiles::ReadVoidRequestFile() const
{
    std::unique_ptr<CVOLM4_VoidInfo> record;
    ReadRecord(m_name, m_voidRequestPath, record);
    return record;
}

void CPaymentResolutionFiles::DeleteVoidRequestFile() const { RemoveFile(m_voidRequestPath); }

bool CPaymentResolutionFiles::WriteResolutionFile(const std::string& path, const Json::Value& json, bool quiet) const
{
    // StyledWriter ends the text with a line break.
    if (!WriteFileAtomically(path, Json::StyledWriter().write(json), kFileMode, nullptr)) {
        if (quiet) {
            return false;
        }
        PAYMENT_DRIVER_LOG(Error, "(%s) Could not wrtie the payments resolution file", m_name.c_str());
        return false;
    }
    return true;
}
