// Every export of the table, walked from the same list the library is generated from, against the gate and
// the refused answers the export table's rules give (written out here on their own, not read from the list).

#include "qev_pos/ExportRows.h"
#include "qev_pos/QevPosInstall.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>

namespace {

// Names after "QEV_POS_".
const std::set<std::string> kUngated = {
    "BeginOrder", "EndOrder", "RedoSignatureCapture", "ValidateDataReady", "GetData", "GenerateQEVSeqNum",
    "TenderResolve", "StopThreads", "GET_Reserved_37", "GET_FleetData", "GET_Odometer", "GET_VehicleID",
    "GET_DriverID", "GET_ProductRestrictionCode", "GET_POSEnteredRestrictionCode", "GET_POSVerifyCard",
    "GET_POSVerifyCardLast4", "GET_TransactionTimeout", "GET_QuindelTransactions", "GET_CashierOKCashback",
    "GET_HostSlotNumber", "GET_UPCCode", "GET_PONumber", "GET_ZipCode", "GET_FuelAmount", "GET_CVV2", "GET_BioDOB",
    "GET_BioFreqShop", "GET_BioMetricsTran", "GET_ItemExpDate", "GET_WirelessPIN", "GET_ControlNumber",
    "GET_POSVerifyCustomerName", "GET_ECCProductCode", "GET_VisaTranID", "GET_VersionNo", "GET_CouponData",
    "GET_IBMMsgToSCAT", "GET_MaxFleetProducts", "GET_ExtendedCashierPrompts", "SET_ProductRestrictionCode",
    "SET_POSVerifyCard", "SET_CashierOKCashback", "SET_FuelAmount", "SET_BioMetricsTran", "SET_Account2Balance",
    "SET_POSVerifyCustomerName", "SET_LanguageID", "SET_POSEnteredRestrictionCode", "SET_POSVerifyCardLast4",
    "SET_HostSlotNumber", "SET_IDVerificationNumber", "SET_ItemExpDate", "SET_ECCProductCode", "SET_BioDOB",
    "SET_CVV2", "SET_Odometer", "SET_ZipCode", "SET_PONumber", "SET_UPCCode", "SET_VisaTranID", "SET_VehicleID",
    "SET_DriverID", "SET_WirelessPIN", "SET_ControlNumber", "SET_BioFreqShop", "SET_Reserved_37", "SET_FleetData",
    "SET_CouponData", "SET_BarCodeActivation", "SET_BackgroundProcess", "SET_IBMMsgFromSCAT",
    "SET_Extended_BackgroundProcess", "SET_ExtendedCashierPrompts",
};
// Their gate reads "signon" in the list. Without an engine they must leave their arguments alone,
// as ungated exports do, and the walk after sign-off passes over them.
const std::set<std::string> kSignOn = { "CheckerSignOn", "CheckerSignOnEx", "InitDLL" };
// Each of these is also in kUngated, so the walk after sign-off reaches them in its ungated branch
// and expects 0 engine calls where the others make 1.
const std::set<std::string> kNeverCallEngine = { "GET_VersionNo", "SET_Reserved_37", "GET_Reserved_37",
                                                 "SET_CouponData", "GET_CouponData" };

// A refused text out-argument holds spaces, but these hold "0" digits or zero bytes.
const std::set<std::string> kDigitFill = {
    "GET_LaneNumber", "GET_RewardsVoucherRedeemedDate", "GET_TenderTypePOS", "GET_TenderTypeQEV",
    "GET_FieldsRequired", "GET_FieldsMissing", "GET_SCATFieldPending", "GET_TenderTypesUsed_NonF",
    "GET_FieldPending_NonF", "GET_TransactionTypesUsed_NonF", "ValidateData", "ValidateData_NonF",
};
// No name is in both fill sets: GET_TenderTypePOS is filled with "0" characters, its sibling
// GET_TenderTypePOSi with zero bytes. A name in neither set is expected to hold spaces.
const std::set<std::string> kZeroFill = {
    "GET_TenderTypePOSi", "GET_TenderTypeQEVi", "GET_FieldsRequiredi", "GET_FieldsMissingi", "GET_SCATFieldPendingi",
    "GET_FieldsSet", "GET_TenderTypesUsedi_NonF", "GET_FieldPendingi_NonF", "GET_TransactionTypesUsedi_NonF",
    "GET_PanHash", "GET_PanHashSHA256", "ValidateDatai", "ValidateDatai_NonF",
};
// A refused integer out-argument holds 0, but these.
const std::map<std::string, int32_t> kBusyIntegers = {
    { "GET_SCATStatus", 4 }, { "GET_CustomerOK", 4 }, { "GET_MICRStatus", 3 }, { "GET_DataEntryStatus", 2 },
};
// Refused without an answer: their out-arguments keep what they held.
const std::set<std::string> kNoAnswer = { "GET_WIC_Pin", "GET_Extended_DataEntryValue", "GET_CustomerInformation",
                                          "GET_ProgramID", "GET_FrequentShopperData", "GET_Prescription" };
// A refused command or setter returns 1, but these return 0, and the results of the second group carry nothing.
const std::set<std::string> kRefusedWithZero = {
    "SET_FieldFlag", "SET_ManagerIDOrSecondaryID", "SET_eWICRx", "SET_CustomerInformation", "SET_FrequentShopperData",
    "SET_TelecheckProductCode", "SET_LoyaltyCardFlag", "SET_CheckManualMICRString", "SET_HIPAmount",
};
// ExpectRefusedResult accepts whatever these return, and looks here before kRefusedWithZero, so a
// name put in both sets would go unchecked.
const std::set<std::string> kResultCarriesNothing = {
    "SET_AmountChangeAllowed", "SET_ApprovedAmount", "SET_CashierID", "SET_ExpirationDate", "SET_LaneNumber",
    "SET_ManagerID", "SET_PersonalAccountNumber", "SET_PostTransactionNumber", "SET_PrimaryID",
    "SET_PurchaseAmount", "SET_SecondaryID", "SET_TransactionType", "CheckerSignOff",
};
// Exports that catch an engine failure, and the name their warning carries.
const std::map<std::string, std::string> kFailureHandlers = {
    { "SET_AmountChangeAllowed", "QEV_POS_SET_AmountChangeAllowed" },
    { "SET_ApprovedAmount", "QEV_POS_SET_ApprovedAmount" },
    { "GET_HostResponseCode", "QEV_POS_GET_HostResponseCode" },
    { "GET_ApprovedAmount", "QEV_EPS_GET_ApprovedAmount" },
    { "GET_AmountChangeAllowed", "QEV_EPS_GET_AmountChangeAllowed" },
    { "GET_LaneStandInAllowed", "QEV_EPS_GET_LaneStandInAllowed" },
    { "GET_DorrikCardType", "QEV_EPS_GET_DorrikCardType" },
    { "GET_DorrikCardTypeOriginal", "QEV_EPS_GET_DorrikCardTypeOriginal" },
};

// 0x5A is the letter Z, which is none of the refusal fills ("0", space, zero byte) and differs
// from the lower-case input patterns, so a write of any of those shows. kUntouchedInt is the same
// byte four times over.
constexpr char kUntouched = 0x5A;
constexpr int32_t kUntouchedInt = 0x5A5A5A5A;
// Added after the buffer of each O and V argument, so that a write just past the field changes
// bytes the checks compare.
constexpr size_t kGuard = 4;

std::string ShortName(const QevExportRow& row)
{
    // sizeof counts the closing zero, hence the -1: eight characters are cut and QEV_POS_Reset
    // becomes Reset. An export name shorter than the prefix would make substr throw.
    return std::string(row.exportName).substr(sizeof("QEV_POS_") - 1);
}

bool HasFlag(const QevExportRow& row, const std::string& flag)
{
    // This is a substring search, so "+handler" also finds "+handler=entry". A new flag must not
    // begin with the text of an existing one, or it would be taken for both.
    return std::string(row.flags).find(flag) != std::string::npos;
}

// The arguments of one call, made from the row's notation: input texts hold a pattern without a zero byte,
// everything the library could write starts out as 0x5A, with guard bytes after each output field.
class CallArguments {
public:
    explicit CallArguments(const QevExportRow& row)
    {
        std::istringstream tokens(row.arguments);
        std::string token;
        while (tokens >> token) {
            Argument argument;
            argument.kind = token;
            // Only T and O carry a length: "O21" becomes kind O with size 21, while "I*" or "B3&"
            // stays whole as the kind. A T or O without digits makes stoi throw.
            if (token[0] == 'T' || token[0] == 'O') {
                argument.kind = token.substr(0, 1);
                argument.size = std::stoi(token.substr(1));
            }
            const size_t index = m_arguments.size();
            // The letter follows the position among all arguments, so argument 0 holds "aaa..."
            // and argument 2 "ccc...". Two input fields handed over in the wrong order therefore
            // differ in what the engine saw.
            const char pattern = static_cast<char>('a' + index);
            if (argument.kind == "T") {
                argument.bytes.assign(argument.size, pattern);
            } else if (argument.kind == "O" || argument.kind == "V") {
                // A V argument has no length in the notation and gets 64 bytes; with the guard,
                // O21 takes 21 + 4 = 25.
                argument.bytes.assign((argument.kind == "V" ? 64 : argument.size) + kGuard, kUntouched);
            }
            m_arguments.push_back(std::move(argument));
        }
        // Addresses are taken in a second pass, once m_arguments has stopped growing. A push_back
        // can move the elements, and a short string keeps its bytes inside the element, so
        // pointers taken in the first loop could dangle. For the same reason a copy of this object
        // would still point into the original.
        for (Argument& argument : m_arguments) {
            m_values.push_back(ValueOf(&argument));
        }
    }

    const intptr_t* Values() const { return m_values.data(); }

    // The input text argument at index, as the engine should have seen it.
    std::map<int, std::string> InputTexts() const
    {
        std::map<int, std::string> texts;
        for (size_t i = 0; i < m_arguments.size(); ++i) {
            if (m_arguments[i].kind == "T") {
                // The key is the position among all arguments, not among the texts, because
                // EngineInput is asked with that same index.
                texts[static_cast<int>(i)] = m_arguments[i].bytes;
            }
        }
        return texts;
    }

    void ExpectRefusedAnswers(const std::string& name) const
    {
        const bool answers = !kNoAnswer.count(name);
        for (const Argument& argument : m_arguments) {
            if (argument.kind == "O") {
                // The digit set is asked first, then the zero set, and spaces are the default; a
                // name in kNoAnswer overrides all three, since its field must still hold 0x5A.
                char fill = kDigitFill.count(name) ? '0' : kZeroFill.count(name) ? '\0' : ' ';
                if (!answers) {
                    fill = kUntouched;
                }
                // The field must be filled over its whole length, so a refusal that wrote a
                // shorter text with a closing zero would fail. The guard is compared separately to
                // give an overrun its own message.
                EXPECT_EQ(argument.bytes.substr(0, argument.size), std::string(argument.size, fill)) << name;
                EXPECT_EQ(argument.bytes.substr(argument.size), std::string(kGuard, kUntouched))
                    << name << " wrote past its field";
            } else if (argument.kind == "I*") {
                const auto busy = kBusyIntegers.find(name);
                // Refused GET_SCATStatus must give 4, an integer not listed in kBusyIntegers 0,
                // and one of a kNoAnswer export the starting 0x5A5A5A5A.
                EXPECT_EQ(argument.integer, !answers ? kUntouchedInt : busy != kBusyIntegers.end() ? busy->second : 0)
                    << name;
            } else if (argument.kind == "V") {
                EXPECT_EQ(argument.bytes, std::string(argument.bytes.size(), kUntouched)) << name;
            }
        }
    }

    void ExpectUntouched(const std::string& name) const
    {
        for (const Argument& argument : m_arguments) {
            if (argument.kind == "O" || argument.kind == "V") {
                // The comparison covers the whole buffer, guard bytes included, unlike the refused
                // case where field and guard are expected to differ.
                EXPECT_EQ(argument.bytes, std::string(argument.bytes.size(), kUntouched)) << name;
            } else if (argument.kind == "I*") {
                EXPECT_EQ(argument.integer, kUntouchedInt) << name;
            }
        }
    }

private:
    // One struct serves each kind of argument, and only the member belonging to its kind is used.
    // The buffers live here, so the CallArguments object has to outlast the call that writes into
    // them.
    struct Argument {
        std::string kind;
        size_t size = 0;
        std::string bytes;
        int32_t integer = kUntouchedInt;
        uint8_t three[3] = { 1, 2, 3 };
    };

    // Gives what goes into the argument's slot: for texts, pointers and references an address
    // inside the Argument itself, otherwise the value. This is why it takes a pointer to the
    // stored element and not a copy.
    static intptr_t ValueOf(Argument* argument)
    {
        const std::string& kind = argument->kind;
        if (kind == "T" || kind == "O" || kind == "V") {
            return reinterpret_cast<intptr_t>(argument->bytes.data());
        }
        if (kind == "I*" || kind == "I&") {
            return reinterpret_cast<intptr_t>(&argument->integer);
        }
        if (kind == "B3&") {
            return reinterpret_cast<intptr_t>(argument->three);
        }
        if (kind == "B3") {
            // The bytes 1, 2, 3 passed by value, with the first in the lowest place, as they would
            // lie in memory on a little-endian machine.
            return 0x030201;
        }
        return kind == "-" ? 0 : 7;  // I, W
    }

    std::vector<Argument> m_arguments;
    std::vector<intptr_t> m_values;
};

int32_t Call(const CQevPosInstall& install, const QevExportRow& row, const CallArguments& arguments)
{
    void* function = install.Export(row.exportName);
    // An EXPECT, because GoogleTest allows ASSERT only in functions returning void. The null check
    // below then avoids the call, and -1 matches neither refused result.
    EXPECT_NE(function, nullptr) << row.exportName;
    return function ? row.call(function, arguments.Values()) : -1;
}

void ExpectRefusedResult(const std::string& name, int32_t result)
{
    // Getters show a refusal through their out-arguments, so the result of a name beginning with
    // "GET_" is not checked. Of the rest, SET_FieldFlag must return 0 and Reset 1.
    if (name.rfind("GET_", 0) == 0 || kResultCarriesNothing.count(name)) {
        return;
    }
    EXPECT_EQ(result, kRefusedWithZero.count(name) ? 0 : 1) << name;
}

TEST(QevPosExportTable, ListMatchesTheGatesAndEveryNameIsExported)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    std::set<std::string> seen;
    for (const QevExportRow& row : QevExportRows()) {
        const std::string name = ShortName(row);
        EXPECT_TRUE(seen.insert(name).second) << name;
        // A name in neither set is expected to be gated, so a new export without a gate fails here
        // until it is added to kUngated.
        const std::string gate = kSignOn.count(name) ? "signon" : kUngated.count(name) ? "no" : "yes";
        EXPECT_EQ(row.gate, gate) << name;
        EXPECT_NE(install.Export(row.exportName), nullptr) << row.exportName;
    }
    // The reverse check: a name in kUngated that the list does not have would go unnoticed in the
    // loop above, which only visits listed exports.
    for (const std::string& name : kUngated) {
        EXPECT_TRUE(seen.count(name)) << name;
    }
    // The engine entries: one per export, and four the library uses for itself.
    const std::set<std::string> entries(QevEngineEntryNames().begin(), QevEngineEntryNames().end());
    // The set drops duplicates, so equal sizes mean that no entry name is listed twice.
    EXPECT_EQ(entries.size(), QevEngineEntryNames().size());
    for (const char* own : { "QEV_EPS_SM", "QEV_EPS_GET_ConfigureReady", "QEV_EPS_SET_POSVersionNo",
                             "QEV_EPS_SET_POSDllPath", "QEV_EPS_Start_WIC_Session", "QEV_EPS_CheckerSignOn" }) {
        EXPECT_TRUE(entries.count(own)) << own;
    }
}

TEST(QevPosExportTable, WithoutAnEngineGatedExportsAreRefusedAndUngatedOnesTouchNothing)
{
    CQevPosInstall install(false);
    ASSERT_TRUE(install.Load());
    for (const QevExportRow& row : QevExportRows()) {
        const std::string name = ShortName(row);
        // GET_VersionNo writes its answer even without an engine, so it cannot pass as untouched
        // and is checked on its own after the loop.
        if (name == "StopThreads" || name == "GET_VersionNo") {
            continue;
        }
        CallArguments arguments(row);
        const int32_t result = Call(install, row, arguments);
        if (std::string(row.gate) == "yes") {
            arguments.ExpectRefusedAnswers(name);
            ExpectRefusedResult(name, result);
        } else {
            arguments.ExpectUntouched(name);
        }
    }
    char version[16];
    std::memset(version, kUntouched, sizeof version);
    install.Export<int32_t (*)(char*)>("QEV_POS_GET_VersionNo")(version);
    // The version has 11 characters and a closing zero, 12 bytes in all; byte 12 still holding
    // 0x5A shows that the export stops there.
    EXPECT_EQ(std::string(version, 12), std::string("827.3.0.131") + '\0');
    EXPECT_EQ(version[12], kUntouched);
}

TEST(QevPosExportTable, AfterSignOffGatedExportsAreRefusedWithoutReachingTheEngine)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    ASSERT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOff"), 0);
    install.Export<int32_t (*)()>("QEV_POS_CheckerSignOff")();
    // The first sign-off has to reach the engine. The walk below calls CheckerSignOff again as a
    // gated export, and by then it must be refused like the others.
    ASSERT_EQ(install.EngineCalls("QEV_EPS_CheckerSignOff"), 1);

    for (const QevExportRow& row : QevExportRows()) {
        const std::string name = ShortName(row);
        if (kSignOn.count(name) || name == "StopThreads") {
            continue;
        }
        // Calls are counted as a difference because an entry may have been called before: the one
        // for CheckerSignOff already stands at 1.
        const int32_t before = install.EngineCalls(row.entryName);
        CallArguments arguments(row);
        const int32_t result = Call(install, row, arguments);
        const int32_t calls = install.EngineCalls(row.entryName) - before;
        if (std::string(row.gate) == "yes") {
            arguments.ExpectRefusedAnswers(name);
            ExpectRefusedResult(name, result);
            EXPECT_EQ(calls, 0) << name << " reached the engine";
        } else {
            EXPECT_EQ(calls, kNeverCallEngine.count(name) ? 0 : 1) << name;
        }
    }
}

TEST(QevPosExportTable, WithTheGateOpenEveryExportHandsTheEngineItsInputFieldsWhole)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    for (const QevExportRow& row : QevExportRows()) {
        const std::string name = ShortName(row);
        // SET_Odometer is flagged as special but still takes part, because the log check after the
        // loop needs its call.
        if (HasFlag(row, "+special") && name != "SET_Odometer") {
            continue;
        }
        const int32_t before = install.EngineCalls(row.entryName);
        CallArguments arguments(row);
        Call(install, row, arguments);
        if (kNeverCallEngine.count(name)) {
            EXPECT_EQ(install.EngineCalls(row.entryName), before) << name;
            continue;
        }
        EXPECT_EQ(install.EngineCalls(row.entryName), before + 1) << name;
        for (const auto& [index, text] : arguments.InputTexts()) {
            // The pattern fills the field to its last byte and has no zero in it, so a text that
            // was cut short or shifted would not compare equal.
            EXPECT_EQ(install.EngineInput(row.entryName, index), text) << name << " argument " << index;
        }
    }
    // The odometer's call is bracketed in the engine log.
    EXPECT_NE(install.EngineLog().find("before QEV_EPS_SET_Odometer\nafter QEV_EPS_SET_Odometer\n"), std::string::npos);
}

TEST(QevPosExportTable, EngineFailuresAreCaughtOnlyWhereTheTableSaysSo)
{
    CQevPosInstall install;
    ASSERT_TRUE(install.Load());
    for (const QevExportRow& row : QevExportRows()) {
        const std::string name = ShortName(row);
        const auto handler = kFailureHandlers.find(name);
        // Checks both directions: a flag in the list without an entry in kFailureHandlers fails,
        // and so does an entry whose export lacks the flag.
        EXPECT_EQ(HasFlag(row, "+handler"), handler != kFailureHandlers.end()) << name;
        if (handler == kFailureHandlers.end()) {
            continue;
        }
        install.WriteControl(std::string("fail_entry = ") + row.entryName + "\n");
        CallArguments arguments(row);
        EXPECT_NO_THROW(Call(install, row, arguments)) << name;
        // The name in the warning comes from the map, as it does not follow from the export:
        // SET_ApprovedAmount warns under its QEV_POS_ name, GET_ApprovedAmount under a QEV_EPS_
        // one.
        const std::string warning = "***Warning, Error in " + handler->second + ": simulated failure in " + row.entryName;
        EXPECT_NE(install.EngineLog().find(warning), std::string::npos) << warning;
    }
    // Any other export lets the engine's failure reach its caller.
    install.WriteControl("fail_entry = QEV_EPS_Reset\n");
    EXPECT_THROW(install.Export<int32_t (*)()>("QEV_POS_Reset")(), std::runtime_error);
}

}  // namespace
